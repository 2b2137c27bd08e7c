#include "RealtimeCheck.h"
#include "TruePeakLimiter.h"
#include "TruePeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
