// What a mastering engineer delivers from the full edition with the true-peak
// switch on: the true peak as the render tool's EBU R128 meter reads it
// (libebur128) and as a 16-point reference meter reads it stays at the
// ceiling, for music driven into the chain and for the signals that are
// hardest on a true-peak limiter, at every rate, host block and ceiling.

#include "DemoSignal.h"
#include "ShellTestSupport.h"
#include "SignalMeter.h"
#include "TruePeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

namespace
{
    using shelltest::set;

    constexpr double pi = 3.14159265358979323846;
    constexpr double seconds = 1.5;

    // How far over the ceiling each meter may read.
    constexpr double ebuTolerance = 0.05;
    constexpr double referenceTolerance = 0.3;

    struct Case
    {
        std::string name;
        float inputGainDb;
        bool music;     // the demo groove with every section up and the limiter on
        std::function<float (std::size_t frame, int channel, double rate)> sample;
    };

    std::vector<Case> cases()
    {
        std::vector<Case> list;
        for (const float gain : { 0.0f, 6.0f, 12.0f })
            list.push_back ({ "demo groove at +" + std::to_string ((int) gain) + " dB", gain, true, {} });

        // The rest go to the stage with the limiter off, so the stage alone
        // holds them: full scale and beyond.
        list.push_back ({ "full-scale square wave", 0.0f, false, [] (std::size_t i, int, double rate) {
                              const auto half = (std::size_t) std::lround (rate / 882.0);
                              return (i / half) % 2 == 0 ? 1.0f : -1.0f;
                          } });
        list.push_back ({ "full-scale sine at 0.45 of the rate", 0.0f, false, [] (std::size_t i, int c, double) {
                              return (float) std::sin (2.0 * pi * 0.45 * (double) i + 0.3 + 0.5 * c);
                          } });
        list.push_back ({ "noise bursts", 0.0f, false, [] (std::size_t i, int c, double rate) {
                              // A hash of the position: the same noise whatever the block size.
                              auto h = (std::uint32_t) (i * 2 + (std::size_t) c) * 2654435761u;
                              h ^= h >> 15;
                              h *= 2246822519u;
                              h ^= h >> 13;
                              const float noise = (float) h / 2147483648.0f - 1.0f;
                              const auto burst = (std::size_t) (0.06 * rate);
                              return (i / burst) % 2 == 0 ? noise : 0.03f * noise;
                          } });
        return list;
    }

    juce::AudioBuffer<float> inputFor (const Case& c, double rate)
    {
        if (c.music)
            return makeDemoSignal (rate, seconds);

        const int frames = (int) (seconds * rate);
        juce::AudioBuffer<float> audio (2, frames);
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, c.sample ((std::size_t) i, ch, rate));
        return audio;
    }

    // Runs the input through the processor in host blocks of `block`, in
    // place, followed by enough silence for everything to come out.
    juce::AudioBuffer<float> render (Torvane& processor, const juce::AudioBuffer<float>& input, int block)
    {
        const int frames = input.getNumSamples() + processor.getLatencySamples();
        juce::AudioBuffer<float> audio (2, frames);
        audio.clear();
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

        juce::MidiBuffer midi;
        for (int start = 0; start < frames; start += block)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, std::min (block, frames - start));
            processor.processBlock (view, midi);
        }
        return audio;
    }

    double referenceTruePeakDb (const juce::AudioBuffer<float>& audio)
    {
        double peak = 0.0;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            peak = std::max (peak, truepeak::peak16 (audio.getReadPointer (ch), (std::size_t) audio.getNumSamples()));
        return truepeak::toDb (peak);
    }

    double ebuTruePeakDb (const juce::AudioBuffer<float>& audio, double rate)
    {
        SignalMeter meter (audio.getNumChannels(), rate);
        meter.add (audio, 0, audio.getNumSamples());
        return meter.truePeakDb();
    }

    class TruePeakDelivery : public testing::TestWithParam<std::tuple<double, int>>
    {
    };
}

TEST_P (TruePeakDelivery, NoTruePeakAboveTheCeiling)
{
    const auto [rate, block] = GetParam();
    double worstEbu = -100.0, worstReference = -100.0;

    for (const auto& c : cases())
    {
        const auto input = inputFor (c, rate);
        for (const float ceiling : { 0.0f, -1.0f, -3.0f })
        {
            Torvane processor (-1);
            if (c.music)
                shelltest::driveHard (processor, true);
            else
                set (processor, ParameterIds::limiterEnabled, 0.0f);
            set (processor, ParameterIds::inputGain, c.inputGainDb);
            set (processor, ParameterIds::limiterCeiling, ceiling);
            set (processor, ParameterIds::limiterTruePeak, 1.0f);
            processor.prepareToPlay (rate, block);

            const auto output = render (processor, input, block);
            const auto where = c.name + ", ceiling " + std::to_string ((int) ceiling) + " dB";

            const double ebu = ebuTruePeakDb (output, rate);
            const double reference = referenceTruePeakDb (output);
            EXPECT_LE (ebu, ceiling + ebuTolerance) << where;
            EXPECT_LE (reference, ceiling + referenceTolerance) << where;

            // Held, not silenced: the loud cases come out near the ceiling.
            EXPECT_GT (reference, ceiling - 3.0) << where;

            worstEbu = std::max (worstEbu, ebu - ceiling);
            worstReference = std::max (worstReference, reference - ceiling);
        }
    }

    std::printf ("largest reading over the ceiling: EBU R128 meter %+.3f dB, reference %+.3f dB\n",
                 worstEbu, worstReference);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, TruePeakDelivery,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0),
                                            testing::Values (1, 7, 512, 4096)),
                          [] (const auto& info) {
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_block"
                                     + std::to_string (std::get<1> (info.param));
                          });
