/*
 * Crosses a table of editions and limiter states with two kinds of stress: a short burst of
 * extreme float values inside a quiet sine, and noise at sample rates of 1 to 3 kHz. Each
 * combination gets a fresh processor that is driven hard and then prepared, so no filter or
 * limiter state carries over between cases. The output is checked after each block, which stops a
 * case at the first block holding a non-finite sample. A magnitude check at the end of each run
 * keeps silent output from passing.
 */
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

// Inputs no real signal reaches, and host rates no real host runs at: the
// output stays finite, and the plug-in plays on afterwards.

namespace
{
    struct Burst
    {
        const char* name;
        int length;
        // Receives the index in the buffer, not the offset within the burst. Bursts start at
        // sample 200, an even index, so the alternating ones begin with the positive value.
        float (*sample) (int i);
    };

    const Burst bursts[] = {
        { "LargestFloats", 3, [] (int) { return std::numeric_limits<float>::max(); } },
        { "SmallestSubnormals", 64, [] (int) { return std::numeric_limits<float>::denorm_min(); } },
        { "AlternatingLargest", 64, [] (int i) { return i % 2 == 0 ? std::numeric_limits<float>::max()
                                                               : -std::numeric_limits<float>::max(); } },
        { "AlternatingSubnormals", 64, [] (int i) { return i % 2 == 0 ? std::numeric_limits<float>::denorm_min()
                                                                  : -std::numeric_limits<float>::denorm_min(); } },
    };

    struct Setting
    {
        int edition;
        bool limiterOn;
    };

    // Only edition -1 has limiter parameters, so it alone is listed with the limiter both on and
    // off.
    const Setting settings[] = { { -1, true }, { -1, false }, { 0, false }, { 1, false },
                                 { 2, false }, { 3, false }, { 4, false } };
}

TEST (ExtremeInput, ABurstLeavesTheOutputFiniteAndAudibleRightAfter)
{
    for (const auto& burst : bursts)
    {
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (testing::Message() << burst.name << ", edition " << setting.edition
                                             << (setting.limiterOn ? ", limiter on" : ""));
            Torvane processor (setting.edition);
            shelltest::driveHard (processor, setting.limiterOn);
            processor.prepareToPlay (48000.0, 512);

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            double phase = 0.0;

            for (int block = 0; block < 200; ++block)   // about two seconds
            {
                shelltest::fillSine (buffer, 0.05f, phase);
                // The ten blocks before the burst let the processor settle on the sine. The
                // longest burst covers samples 200 to 263, well inside the block of 512, and the
                // 189 blocks after it leave about two seconds to recover.
                if (block == 10)
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 200; i < 200 + burst.length; ++i)
                            buffer.setSample (ch, i, burst.sample (i));

                processor.processBlock (buffer, midi);
                ASSERT_TRUE (shelltest::allFinite (buffer)) << "block " << block;
            }

            // Playing on: the sine comes through again.
            EXPECT_GT (buffer.getMagnitude (0, 512), 1.0e-3f);
        }
    }
}

TEST (ExtremeInput, RatesFarBelowAnyHostStayFinite)
{
    for (double rate : { 1000.0, 2000.0, 3000.0 })
    {
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, edition " << setting.edition
                                             << (setting.limiterOn ? ", limiter on" : ""));
            Torvane processor (setting.edition);
            shelltest::driveHard (processor, setting.limiterOn);
            processor.prepareToPlay (rate, 256);

            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (7);
            float peak = 0.0f;

            // Covers at least two seconds at each rate: at 1000 Hz, 2000 / 256 truncates to 7, and
            // the added block makes 8, or 2048 samples.
            for (int block = 0; block < (int) (2.0 * rate / 256.0) + 1; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);
                processor.processBlock (buffer, midi);
                ASSERT_TRUE (shelltest::allFinite (buffer)) << "block " << block;
                peak = std::max (peak, buffer.getMagnitude (0, 256));
            }

            // Driven hard, but a signal: nothing grows without bound.
            EXPECT_LT (peak, 100.0f);
            EXPECT_GT (peak, 0.01f);
        }
    }
}
