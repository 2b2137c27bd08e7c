#include "RealtimeCheck.h"
#include "TruePeakDetector.h"
#include "TruePeakLimiter.h"
#include "TruePeakMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Interleaved stereo test signals of a quarter second, peaking at or above full scale.
struct Signal
{
    const char* name;
    std::function<std::vector<float>(double rate)> make;
    double tolerance;   // dB the 16-point true peak may stand over the ceiling
};

std::vector<float> stereo(double rate, double seconds, const std::function<float(std::size_t, int)>& sample)
{
    const auto frames = (std::size_t) (seconds * rate);
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            out[2 * i + (std::size_t) c] = sample(i, c);
    return out;
}

const Signal signals[] = {
    { "sine at 0.45 of the rate", [](double rate) {
          // Full-scale samples; the peaks between them reach higher.
          return stereo(rate, 0.25, [](std::size_t i, int c) { return (float) std::sin(2.0 * pi * 0.45 * (double) i + 0.3 + 0.5 * c); });
      }, 0.05 },
    { "full-scale square wave", [](double rate) {
          return stereo(rate, 0.25, [](std::size_t i, int) { return (i / 23) % 2 == 0 ? 1.0f : -1.0f; });
      }, 0.05 },
    { "noise bursts", [](double rate) {
          std::uint32_t state = 12345u;
          const auto burst = (std::size_t) (0.06 * rate);
          return stereo(rate, 0.25, [=](std::size_t i, int) mutable {
              state = state * 1664525u + 1013904223u;
              const float noise = (float) state / 2147483648.0f - 1.0f;
              return (i / burst) % 2 == 0 ? 1.6f * noise : 0.05f * noise;
          });
      }, 0.3 },   // white noise 4 dB over full scale: the peaks between its samples depend on far neighbours
};

// Runs the signal through a prepared limiter in blocks of `block` frames and
// returns the output aligned with the input (the latency taken off).
std::vector<float> run(TruePeakLimiter& limiter, std::vector<float> audio, std::size_t block)
{
    const std::size_t frames = audio.size() / 2;
    const auto latency = (std::size_t) limiter.latency();
    audio.resize(2 * (frames + latency), 0.0f);
    for (std::size_t start = 0; start < frames + latency; start += block)
        limiter.process(audio.data() + 2 * start, std::min(block, frames + latency - start));
    return std::vector<float>(audio.begin() + (std::ptrdiff_t) (2 * latency), audio.end());
}

double truePeakDb(const std::vector<float>& audio)
{
    const std::size_t frames = audio.size() / 2;
    return truepeak::toDb(std::max(truepeak::peak16(audio.data(), frames, 2), truepeak::peak16(audio.data() + 1, frames, 2)));
}
} // namespace

TEST(TruePeakLimiter, NoPeakBetweenTheSamplesPassesTheCeiling)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float ceilingDb : { 0.0f, -1.0f, -3.0f })
            for (const auto& signal : signals)
            {
                const auto input = signal.make(rate);
                TruePeakLimiter limiter;
                limiter.prepare(rate, 2, 512);
                limiter.setCeilingDb(ceilingDb);
                const auto output = run(limiter, input, 512);

                const auto what = std::string(signal.name) + " at " + std::to_string((int) rate) + " Hz, ceiling "
                                + std::to_string(ceilingDb);
                ASSERT_GT(truePeakDb(input), ceilingDb + 0.5) << what << ": the input must go over";
                EXPECT_LE(truePeakDb(output), ceilingDb + signal.tolerance) << what;
            }
}

TEST(TruePeakLimiter, BlockSizeChangesNothing)
{
    const auto input = signals[2].make(48000.0);
    std::vector<float> reference;
    for (const std::size_t block : { 4096u, 512u, 7u, 1u })
    {
        TruePeakLimiter limiter;
        limiter.prepare(48000.0, 2, 4096);
        limiter.setCeilingDb(-1.0f);
        const auto output = run(limiter, input, block);
        if (reference.empty())
            reference = output;
        else
            EXPECT_EQ(output, reference) << block;
    }
}

// A signal well under the ceiling comes out as it went in, only later; over
// it, the gain comes down ahead of the peak and moves in small steps.
TEST(TruePeakLimiter, DelaysQuietSignalsUnchangedAndRampsTheGain)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        TruePeakLimiter limiter;
        limiter.prepare(rate, 1, 4096);
        limiter.setCeilingDb(-1.0f);
        const int latency = limiter.latency();
        EXPECT_EQ(latency, 2 * TruePeakLimiter::halfSpan + (int) std::lround(0.001 * rate) - 2);

        std::vector<float> impulse((std::size_t) latency + 64, 0.0f);
        impulse[10] = 0.5f;
        limiter.process(impulse.data(), impulse.size());
        for (std::size_t i = 0; i < impulse.size(); ++i)
            EXPECT_EQ(impulse[i], i == (std::size_t) latency + 10 ? 0.5f : 0.0f) << i;

        // A constant at 2 (+6 dB) after silence: the gain meets the ceiling
        // when the step arrives and never jumps.
        limiter.reset();
        std::vector<float> step(4096, 0.0f);
        std::fill(step.begin() + 1000, step.end(), 2.0f);
        limiter.process(step.data(), step.size());
        const float ceiling = (float) std::pow(10.0, 0.05 * (-1.0 - TruePeakLimiter::marginDb));
        const float lookAhead = (float) std::lround(0.001 * rate);
        for (std::size_t i = (std::size_t) latency; i < step.size(); ++i)
            EXPECT_LE(std::abs(step[i]), ceiling) << i;

        // Gain = output / 2 from the step on: it has come down before the
        // step arrives and then only moves in small steps.
        const float gainAtStep = step[(std::size_t) latency + 1000] / 2.0f;
        EXPECT_LT(gainAtStep, ceiling / 2.0f);
        EXPECT_NEAR(limiter.minGain(), gainAtStep, 1.0e-6f);
        for (std::size_t i = (std::size_t) latency + 1001; i < step.size(); ++i)
            EXPECT_LE(std::abs(step[i] - step[i - 1]) / 2.0f, (1.0f - gainAtStep) / lookAhead + 1.0e-6f) << i;
    }
}

namespace
{
std::uint32_t bitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The limiter written out one frame at a time over a whole interleaved
// signal processed in blocks of `block` frames: each interval's peak from the
// detector (the samples before the signal silent), the gain it asks for, the
// smallest asked over the last hold intervals, the cut released slowly, the
// mean of the last lookAhead cuts, and the audio delayed by the latency times
// that gain.
std::vector<float> writtenOut(const std::vector<float>& audio, int channels, double rate, float ceilingDb,
                              std::size_t block, TruePeakDetector::InstructionSet set, float& smallest)
{
    const int lookAhead = std::max(8, (int) std::lround(0.001 * rate));
    const auto hold = (std::size_t) (TruePeakLimiter::span + lookAhead - 1);
    const double keep = std::exp(-1.0 / (0.05 * rate));
    const float ceiling = (float) std::pow(10.0, 0.05 * (std::min((double) ceilingDb, 0.0) - TruePeakLimiter::marginDb));
    const auto delay = (std::size_t) (2 * TruePeakLimiter::halfSpan + lookAhead - 2);
    const std::size_t frames = audio.size() / (std::size_t) channels;
    const std::size_t before = TruePeakLimiter::span - 1;

    TruePeakDetector detector;
    detector.setInstructionSet(set);
    std::vector<float> peaks(frames + TruePeakDetector::readPast);
    for (int c = 0; c < channels; ++c)
    {
        std::vector<float> padded(before + frames + TruePeakDetector::readPast, 0.0f);
        for (std::size_t i = 0; i < frames; ++i)
            padded[before + i] = audio[i * (std::size_t) channels + (std::size_t) c];
        detector.peaks(padded.data(), frames, peaks.data(), c > 0);
    }

    std::vector<float> asked;
    std::vector<double> cuts((std::size_t) lookAhead, 0.0);
    double cut = 0.0, sum = 0.0;
    smallest = 1.0f;
    std::vector<float> out(audio.size());
    for (std::size_t i = 0; i < frames; ++i)
    {
        asked.push_back(peaks[i] > ceiling ? ceiling / peaks[i] : 1.0f);
        float held = 1.0f;
        for (std::size_t j = asked.size() - std::min(hold, asked.size()); j < asked.size(); ++j)
            held = std::min(held, asked[j]);

        cut = std::max(1.0 - (double) held, cut * keep);
        sum += cut - cuts[i % cuts.size()];
        cuts[i % cuts.size()] = cut;
        const float gain = std::min(1.0f, (float) (1.0 - sum * (1.0 / lookAhead)));
        smallest = std::min(smallest, gain);
        if ((i + 1) % block == 0 && cut < 1.0e-30)
            cut = 0.0;

        for (int c = 0; c < channels; ++c)
        {
            const auto k = i * (std::size_t) channels + (std::size_t) c;
            const float delayed = i >= delay ? audio[k - delay * (std::size_t) channels] : 0.0f;
            out[k] = delayed * gain;
        }
    }
    return out;
}
} // namespace

// The limiter gives exactly the bits of its frame-by-frame description, on
// each of its detector's paths, mono and stereo, whatever its block size.
TEST(TruePeakLimiter, GivesTheBitsOfItsFrameByFrameDescription)
{
    for (const auto set : { TruePeakDetector::InstructionSet::plain, TruePeakDetector::InstructionSet::avx2 })
    {
        if (! TruePeakDetector::isAvailable(set))
            continue;
        for (const double rate : { 44100.0, 96000.0 })
            for (const int channels : { 1, 2 })
                for (const auto& signal : signals)
                {
                    const auto stereoInput = signal.make(rate);
                    std::vector<float> input;
                    for (std::size_t k = 0; k < stereoInput.size(); k += (std::size_t) (3 - channels))
                        input.push_back(stereoInput[k]);

                    const std::size_t block = 333;
                    float expectedSmallest = 0.0f;
                    const auto expected = writtenOut(input, channels, rate, -1.0f, block, set, expectedSmallest);

                    TruePeakLimiter limiter;
                    limiter.setInstructionSet(set);
                    ASSERT_EQ(limiter.instructionSet(), set);
                    limiter.prepare(rate, channels, block);
                    limiter.setCeilingDb(-1.0f);
                    auto output = input;
                    const std::size_t frames = input.size() / (std::size_t) channels;
                    for (std::size_t start = 0; start < frames; start += block)
                        limiter.process(output.data() + start * (std::size_t) channels, std::min(block, frames - start));

                    const auto what = std::string(signal.name) + " at " + std::to_string((int) rate) + " Hz, "
                                    + std::to_string(channels) + " channels"
                                    + (set == TruePeakDetector::InstructionSet::avx2 ? ", AVX2" : ", plain");
                    ASSERT_LT(expectedSmallest, 0.9f) << what << ": the limiter must act";
                    EXPECT_EQ(limiter.minGain(), expectedSmallest) << what;
                    for (std::size_t k = 0; k < output.size(); ++k)
                        ASSERT_EQ(bitsOf(output[k]), bitsOf(expected[k])) << what << ", sample " << k;
                }
    }
}

TEST(TruePeakLimiter, ProcessingNeitherAllocatesNorBlocks)
{
    VELMAR_REQUIRE_REALTIME_CHECK();
    TruePeakLimiter limiter;
    limiter.prepare(48000.0, 2, 512);
    auto audio = signals[0].make(48000.0);

    realtime::Watch watch;
    limiter.setCeilingDb(-2.0f);
    limiter.process(audio.data(), 512);
    limiter.process(audio.data(), 1);
    limiter.reset();
    limiter.resetMinGain();
    limiter.process(audio.data(), 300);
    EXPECT_EQ(watch.counts(), realtime::Counts {});
}
