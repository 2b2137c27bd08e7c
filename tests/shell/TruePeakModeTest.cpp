// The full edition's ceiling and true-peak switch, through the processor.

#include "ShellTestSupport.h"
#include "TruePeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using shelltest::set;

    // Runs blocks of `block` samples of the given stereo signal through the
    // processor and returns the output.
    std::vector<float> render (Torvane& processor, const std::vector<float>& input, int block)
    {
        std::vector<float> output (input.size());
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const int frames = (int) input.size() / 2;

        for (int start = 0; start < frames; start += block)
        {
            const int n = std::min (block, frames - start);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, input[(size_t) (2 * (start + i) + c)]);
            processor.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    output[(size_t) (2 * (start + i) + c)] = buffer.getSample (c, i);
        }
        return output;
    }

    // A loud mix of a bass, a chord, a high tone and noisy hits, one second long.
    std::vector<float> loudMusic (double rate)
    {
        std::vector<float> out ((size_t) (2 * rate));
        juce::Random random (7);
        for (size_t i = 0; i < out.size() / 2; ++i)
        {
            const double t = (double) i / rate;
            const double hit = std::fmod (t, 0.25) < 0.03 ? 0.8 : 0.05;
            for (int c = 0; c < 2; ++c)
                out[2 * i + (size_t) c] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                                                  + 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * (440.0 + 3.0 * c) * t)
                                                  + 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 7040.0 * t)
                                                  + hit * (2.0 * random.nextDouble() - 1.0));
        }
        return out;
    }

    double truePeakDb (const std::vector<float>& audio, int skipFrames)
    {
        const auto frames = audio.size() / 2 - (size_t) skipFrames;
        const float* from = audio.data() + 2 * skipFrames;
        return truepeak::toDb (std::max (truepeak::peak16 (from, frames, 2), truepeak::peak16 (from + 1, frames, 2)));
    }
}

// Switched on, the stage adds its look-ahead to the reported latency, and an
// impulse comes out where the report says; switched off, both go back.
TEST (TruePeakMode, LatencyFollowsTheSwitchAndTheAudioFollowsTheLatency)
{
    Torvane processor (-1);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 6);

    auto impulseLandsAt = [&processor]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        buffer.clear();
        processor.processBlock (buffer, midi);   // the switch reaches the chain
        buffer.clear();
        buffer.setSample (0, 10, 0.5f);
        buffer.setSample (1, 10, 0.5f);
        processor.processBlock (buffer, midi);
        int peak = 0;
        for (int i = 0; i < 512; ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peak)))
                peak = i;
        return peak - 10;
    };

    for (const bool on : { true, false, true })
    {
        set (processor, "limiter_true_peak", on ? 1.0f : 0.0f);
        processor.refreshLatency();
        EXPECT_EQ (processor.getLatencySamples(), on ? 6 + processor.chain.truePeak.latency() : 6);
        EXPECT_EQ (impulseLandsAt(), processor.getLatencySamples()) << on;
    }

    // Prepared with the switch on, the latency includes the stage at once.
    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 6 + processor.chain.truePeak.latency());
    EXPECT_EQ (impulseLandsAt(), processor.getLatencySamples());
}

TEST (TruePeakMode, BypassKeepsTheLatencyOfTheMode)
{
    Torvane processor (-1);
    processor.prepareToPlay (48000.0, 512);
    set (processor, "limiter_true_peak", 1.0f);
    processor.refreshLatency();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4; ++b)
    {
        buffer.clear();
        processor.processBlockBypassed (buffer, midi);
    }
    buffer.clear();
    buffer.setSample (0, 10, 0.5f);
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 10 + processor.getLatencySamples()), 0.5f);
}

// With the limiter and the true-peak stage on, loud music comes out with no
// peak between the samples above the ceiling, at every rate and host block.
TEST (TruePeakMode, NoTruePeakAboveTheCeiling)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const int block : { 1, 7, 512, 4096 })
            for (const float ceiling : { 0.0f, -1.0f, -3.0f })
            {
                if (block == 1 && ceiling != -1.0f)
                    continue;   // slow; one ceiling shows it

                Torvane processor (-1);
                shelltest::driveHard (processor, true);
                set (processor, "in", 12.0f);
                set (processor, "limiter_ceiling", ceiling);
                set (processor, "limiter_true_peak", 1.0f);
                processor.prepareToPlay (rate, block);

                const auto output = render (processor, loudMusic (rate), block);
                EXPECT_LE (truePeakDb (output, (int) (0.1 * rate)), ceiling + 0.3)
                    << rate << " Hz, block " << block << ", ceiling " << ceiling;
            }
}

// Off, the limiter's own ceiling holds the samples but not the peaks between
// them: the stage is what makes the difference.
TEST (TruePeakMode, WithoutTheStageThePeaksBetweenTheSamplesGoOver)
{
    Torvane processor (-1);
    shelltest::driveHard (processor, true);
    set (processor, "in", 12.0f);
    set (processor, "limiter_ceiling", -1.0f);
    processor.prepareToPlay (48000.0, 512);
    const auto output = render (processor, loudMusic (48000.0), 512);
    EXPECT_GT (truePeakDb (output, 4800), -0.7);

    float samplePeak = 0.0f;
    for (const float s : output)
        samplePeak = std::max (samplePeak, std::abs (s));
    EXPECT_LE (samplePeak, std::pow (10.0f, -0.05f) * 1.0001f);
}

// Automating the ceiling moves the level in small steps: the largest step
// between neighbouring samples is no larger than with the ceiling held at
// the top of the automated range.
TEST (TruePeakMode, AutomatingTheCeilingDoesNotClick)
{
    auto largestStep = [] (bool truePeak, bool automate)
    {
        Torvane processor (-1);
        set (processor, "limiter_enabled", 1.0f);
        set (processor, "limiter_true_peak", truePeak ? 1.0f : 0.0f);
        processor.prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        double phase = 0.0;
        float previous = 0.0f, largest = 0.0f;

        for (int b = 0; b < 1500; ++b)
        {
            // Down from 0 to -6 dB and back, a 0.1 dB step every 8 blocks.
            const int k = (b / 8) % 120;
            if (automate)
                set (processor, "limiter_ceiling", -0.1f * (float) (k <= 60 ? k : 120 - k));
            shelltest::fillSine (buffer, 1.5f, phase, 2.0 * juce::MathConstants<double>::pi * 100.0 / 48000.0);
            processor.processBlock (buffer, midi);
            for (int i = 0; i < 64; ++i)
            {
                if (b > 100)
                    largest = std::max (largest, std::abs (buffer.getSample (0, i) - previous));
                previous = buffer.getSample (0, i);
            }
        }
        return largest;
    };

    for (const bool truePeak : { false, true })
    {
        const float held = largestStep (truePeak, false);
        EXPECT_GT (held, 0.0f);
        EXPECT_LT (largestStep (truePeak, true), held * 1.02f) << truePeak;
    }
}
