#include "SignalMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    constexpr double rate = 48000.0;

    // Feeds `seconds` of signal(channel, frame) to a meter in blocks of 1000.
    void feed (SignalMeter& meter, int channels, double seconds, const std::function<float (int, juce::int64)>& signal)
    {
        juce::AudioBuffer<float> block (channels, 1000);
        const auto total = (juce::int64) std::llround (seconds * rate);

        for (juce::int64 start = 0; start < total; start += 1000)
        {
            const auto n = (int) std::min<juce::int64> (1000, total - start);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, signal (ch, start + i));
            meter.add (block, 0, n);
        }
    }

    float sine (double amplitude, double hz, juce::int64 frame, double phase = 0.0)
    {
        return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) frame / rate + phase));
    }

    double dB (double gain) { return 20.0 * std::log10 (gain); }
}

// ITU-R BS.1770: a full-scale 997 Hz sine in one channel of a stereo pair
// reads -3.01 LUFS; the same sine at -20 dBFS in both channels reads -20.
TEST (SignalMeter, IntegratedLoudnessOfTheStandardsCalibrationTones)
{
    SignalMeter oneChannel (2, rate);
    feed (oneChannel, 2, 10.0, [] (int ch, juce::int64 i) { return ch == 0 ? sine (1.0, 997.0, i) : 0.0f; });
    EXPECT_NEAR (oneChannel.integratedLoudness(), -3.01, 0.05);

    SignalMeter bothChannels (2, rate);
    feed (bothChannels, 2, 10.0, [] (int, juce::int64 i) { return sine (0.1, 997.0, i); });
    EXPECT_NEAR (bothChannels.integratedLoudness(), -20.0, 0.05);
    EXPECT_TRUE (bothChannels.describeLoudness().startsWith ("-20.0 LUFS integrated")) << bothChannels.describeLoudness();

    EXPECT_NEAR (bothChannels.samplePeak(), 0.1, 1e-4);
    EXPECT_NEAR (bothChannels.rms(), 0.1 / std::sqrt (2.0), 1e-4);
}

// A sine at a quarter of the rate, sampled 45 degrees off its crests: every
// sample is at 0.707 of the crest, which lies between the samples, 3 dB up.
TEST (SignalMeter, TruePeakFindsTheCrestBetweenSamples)
{
    SignalMeter meter (2, rate);
    feed (meter, 2, 2.0, [] (int, juce::int64 i) { return sine (0.5, rate / 4.0, i, juce::MathConstants<double>::pi / 4.0); });

    EXPECT_NEAR (dB (meter.samplePeak()), dB (0.5) - 3.01, 0.01);
    EXPECT_NEAR (dB (meter.truePeak()), dB (0.5), 0.3);
}

// Loudness range: the spread between the 10th and 95th percentiles of the
// short-term loudness. A steady tone has none; two equally long parts 10 dB
// apart span 10 LU.
TEST (SignalMeter, LoudnessRangeOfSteadyAndTwoLevelMaterial)
{
    SignalMeter steady (2, rate);
    feed (steady, 2, 20.0, [] (int, juce::int64 i) { return sine (0.1, 997.0, i); });
    EXPECT_NEAR (steady.loudnessRange(), 0.0, 0.1);

    SignalMeter twoLevels (2, rate);
    feed (twoLevels, 2, 40.0, [] (int, juce::int64 i)
          { return sine (i < (juce::int64) (20 * rate) ? 0.1 : 0.1 / std::sqrt (10.0), 997.0, i); });
    EXPECT_NEAR (twoLevels.loudnessRange(), 10.0, 0.5);
}

TEST (SignalMeter, MaterialBelowTheAbsoluteGateHasNoIntegratedLoudness)
{
    SignalMeter meter (1, rate);
    feed (meter, 1, 3.0, [] (int, juce::int64 i) { return sine (1.0e-4, 997.0, i); });   // -80 dBFS

    EXPECT_TRUE (std::isinf (meter.integratedLoudness()));
    EXPECT_TRUE (meter.describeLoudness().startsWith ("-inf LUFS")) << meter.describeLoudness();
}
