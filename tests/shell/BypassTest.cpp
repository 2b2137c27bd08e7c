#include "ShellTestSupport.h"

#include <gtest/gtest.h>

// Bypass keeps the reported latency: the bypassed output is the input
// delayed by exactly that many samples, and a switch moves over smoothly,
// also when it spans several short blocks.

namespace
{
    struct Rig
    {
        explicit Rig (int edition = 4, int block = 256) : processor (edition)
        {
            processor.prepareToPlay (48000.0, block);
            latency = processor.getLatencySamples();
        }

        void run (juce::AudioBuffer<float>& buffer, bool bypassed)
        {
            juce::MidiBuffer midi;
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        }

        Torvane processor;
        int latency = 0;
    };

    // The largest step between neighbouring samples of channel 0, followed
    // across blocks; blocks passed as not counted still set the last sample.
    struct StepTracker
    {
        void follow (const juce::AudioBuffer<float>& buffer, bool counted)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                if (counted)
                    largest = std::max (largest, std::abs (buffer.getSample (0, i) - previous));
                previous = buffer.getSample (0, i);
            }
        }

        float previous = 0.0f, largest = 0.0f;
    };
}

TEST (Bypass, DelaysTheInputByExactlyTheReportedLatency)
{
    // Blocks shorter and longer than the latency, after a first bypassed block.
    Rig rig;
    ASSERT_EQ (rig.latency, 6);
    juce::Random random (3);
    std::vector<float> in, out;
    const int sizes[] = { 256, 1, 5, 6, 7, 2, 300, 3, 64 };

    for (int size : sizes)
    {
        juce::AudioBuffer<float> buffer (2, size);
        for (int i = 0; i < size; ++i)
        {
            const float x = random.nextFloat() - 0.5f;
            in.push_back (x);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }
        rig.run (buffer, true);
        for (int i = 0; i < size; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            ASSERT_EQ (buffer.getSample (1, i), -buffer.getSample (0, i));
        }
    }

    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (out[i], i < 6 ? 0.0f : in[i - 6]) << i;
}

TEST (Bypass, AnImpulseComesOutAtTheSameSampleBypassedAndActive)
{
    auto peakOf = [] (bool bypassed)
    {
        Rig rig (-1);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        rig.run (buffer, bypassed);     // the first block after preparing: no switch
        buffer.clear();
        buffer.setSample (0, 100, 1.0f);
        buffer.setSample (1, 100, 1.0f);
        rig.run (buffer, bypassed);
        int peak = 0;
        for (int i = 0; i < 256; ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peak)))
                peak = i;
        return peak;
    };

    EXPECT_EQ (peakOf (true), 106);
    EXPECT_EQ (peakOf (false), 106);
}

TEST (Bypass, SwitchingCrossFadesWithoutAJump)
{
    // A low sine through the full edition at neutral settings, where the
    // processed and the delayed signal nearly agree: switching every block
    // moves no sample further from the last than the sine itself does.
    Rig rig (-1, 200);
    juce::AudioBuffer<float> buffer (2, 200);
    double phase = 0.0;
    const double step = 0.01;
    StepTracker steps;

    for (int block = 0; block < 40; ++block)
    {
        shelltest::fillSine (buffer, 0.8f, phase, step);
        rig.run (buffer, block % 2 == 1);
        steps.follow (buffer, block > 0);
    }
    EXPECT_LT (steps.largest, 0.8f * (float) step * 1.2f);
}

TEST (Bypass, SwitchingSpreadsALevelChangeOverTheFade)
{
    // The Mireth stage at full amount raises the level by about a third, so
    // an abrupt switch would jump by a few tenths; the fade spreads the
    // change (well under full scale) over its length.
    Rig rig (4, 200);
    shelltest::set (rig.processor, "ignite", 1.0f);
    juce::AudioBuffer<float> buffer (2, 200);
    double phase = 0.0;
    const double step = 0.01;
    StepTracker steps;

    for (int block = 0; block < 40; ++block)
    {
        shelltest::fillSine (buffer, 0.8f, phase, step);
        rig.run (buffer, block % 2 == 1);
        steps.follow (buffer, block > 4);
    }
    EXPECT_LT (steps.largest, 0.8f * (float) step * 1.2f + 1.0f / (float) BypassSwitch::fadeLength);
}

TEST (Bypass, ASwitchCarriesOnAcrossShortBlocks)
{
    // Blocks of 16 samples: each switch spans many blocks and still moves
    // over without a jump; the bypassed stretches end exactly delayed.
    Rig rig (4, 16);
    shelltest::set (rig.processor, "ignite", 1.0f);
    juce::AudioBuffer<float> buffer (2, 16);
    double phase = 0.0;
    const double step = 0.01;
    StepTracker steps;

    for (int block = 0; block < 400; ++block)
    {
        const bool bypassed = (block / 50) % 2 == 1;
        const double start = phase;
        shelltest::fillSine (buffer, 0.8f, phase, step);
        rig.run (buffer, bypassed);
        steps.follow (buffer, block > 20);
        if (bypassed && block % 50 == 49)
            EXPECT_EQ (buffer.getSample (0, 15), 0.8f * (float) std::sin (start + 9 * step)) << block;
    }
    EXPECT_LT (steps.largest, 0.8f * (float) step * 1.2f + 1.0f / (float) BypassSwitch::fadeLength);
}
