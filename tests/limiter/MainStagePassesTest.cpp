#include "LimiterEngine.h"
#include "MainStagePasses.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The host-rate main stage in vector passes against the gain stage as it is
// written: one frame after another, a power function per gain. Both code
// paths (plain and AVX2, where the processor has it), every bit.
namespace
{
using Set = LimiterEngine::InstructionSet;

std::vector<Set> availableSets()
{
    std::vector<Set> sets { Set::plain };
    if (LimiterEngine::isAvailable(Set::avx2))
        sets.push_back(Set::avx2);
    return sets;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The main stage at the host rate, frame by frame, as the gain stage is written.
struct WrittenStage
{
    LimiterCoefficients q;
    int channels = 2;
    double level = 0.0;
    mainStagePasses::Meters meters;

    void process(float* samples, std::size_t frames)
    {
        const std::size_t k = static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < frames; ++i)
        {
            double d[2] = { 0.0, 0.0 };
            double m = 0.0;
            for (std::size_t c = 0; c < k; ++c)
            {
                const float v = std::clamp(samples[i * k + c], -LimiterEngine::inputBound, LimiterEngine::inputBound);
                d[c] = static_cast<double>(v) * q.trimGain[c];
                meters.inputPeak[c] = std::max(meters.inputPeak[c], static_cast<float>(std::fabs(d[c])));
                m = std::max(m, std::fabs(d[c]));
            }
            if (m > level)
                level += (m - level) * q.mainRise;
            else
                level *= LimiterCoefficients::fallFactor;
            const double g = level > q.thresholdGain2 ? std::pow(level, -0.98) * q.gainScale : 1.0;
            for (std::size_t c = 0; c < k; ++c)
            {
                float traced = static_cast<float>(static_cast<double>(1.0f) * g);
                const float x = static_cast<float>(g * d[c] * q.makeupHalf);
                float y = static_cast<float>(static_cast<double>(x) * q.makeupHalf);
                const float size = std::fabs(y);
                if (size > q.ceilingGain)
                {
                    traced = static_cast<float>(static_cast<double>(traced)
                                                * (static_cast<double>(q.ceilingGain) / static_cast<double>(size)));
                    y = std::copysign(q.ceilingGain, y);
                }
                samples[i * k + c] = y;
                meters.minGain = std::min(meters.minGain, traced);
                meters.outputPeak[c] = std::max(meters.outputPeak[c], std::fabs(y));
            }
        }
    }
};

// Random values of every kind the stage meets: ordinary levels, beyond the
// input bound, subnormal, zero of either sign, exact bounds.
std::vector<float> mixedSignal(std::size_t count, std::uint32_t seed, double level)
{
    std::vector<float> out = limitertest::noise(count, level, seed);
    std::uint32_t state = seed * 747796405u + 1u;
    for (std::size_t i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        switch (state >> 28)
        {
        case 0: out[i] *= 400.0f; break;
        case 1: out[i] = 1.0e-40f * static_cast<float>((state >> 8) & 0xff); break;
        case 2: out[i] = (state & 1u) != 0 ? -0.0f : 0.0f; break;
        case 3: out[i] = (state & 1u) != 0 ? -LimiterEngine::inputBound : LimiterEngine::inputBound; break;
        default: break;
        }
    }
    return out;
}

struct StreamCase
{
    int channels;
    int threshold;
    int release;
    int trim0;
    int trim1;
    int ceiling;
    double level;
    std::size_t capacity;
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.channels << " channels, threshold " << c.threshold << ", release " << c.release << ", trims " << c.trim0
        << "/" << c.trim1 << ", ceiling " << c.ceiling << ", level " << c.level << ", blocks up to " << c.capacity;
}

class MainStagePassesStream : public ::testing::TestWithParam<StreamCase>
{
};
} // namespace

// Blocks of every length up to the capacity (so every remainder of the vector
// lanes), through the engine on each code path and through the written stage.
TEST_P(MainStagePassesStream, EngineGivesTheWrittenStageBitForBit)
{
    const StreamCase& c = GetParam();
    const std::size_t k = static_cast<std::size_t>(c.channels);
    const std::size_t frames = 60000;
    const std::vector<float> input = mixedSignal(frames * k, static_cast<std::uint32_t>(c.threshold * 7 + c.release), c.level);

    for (const Set set : availableSets())
    {
        LimiterEngine engine;
        engine.setInstructionSet(set);
        ASSERT_EQ(engine.instructionSet(), set);
        engine.setParameter(LimiterParam::threshold, c.threshold);
        engine.setParameter(LimiterParam::release, c.release);
        engine.setParameter(LimiterParam::trim0, c.trim0);
        engine.setParameter(LimiterParam::trim1, c.trim1);
        engine.setParameter(LimiterParam::ceiling, c.ceiling);
        engine.prepare(48000.0, c.channels, c.capacity);

        WrittenStage written;
        written.q = engine.coefficients();
        written.channels = c.channels;

        std::vector<float> output = input;
        std::vector<float> expected = input;
        std::size_t at = 0;
        std::size_t length = 1;
        while (at < frames)
        {
            const std::size_t block = std::min({ length, frames - at, c.capacity });
            engine.process(output.data() + at * k, block);
            written.process(expected.data() + at * k, block);
            ASSERT_EQ(engine.mainEnvelope(), written.level) << "set " << static_cast<int>(set) << ", frame " << at;
            at += block;
            length = length % c.capacity + 1;
        }
        EXPECT_TRUE(sameBits(output, expected)) << "set " << static_cast<int>(set);
        EXPECT_EQ(engine.minGain(), written.meters.minGain) << "set " << static_cast<int>(set);
        EXPECT_EQ(engine.inputPeak(), written.meters.inputPeak) << "set " << static_cast<int>(set);
        EXPECT_EQ(engine.outputPeak(), written.meters.outputPeak) << "set " << static_cast<int>(set);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MainStagePassesStream,
    ::testing::Values(StreamCase { 2, -800, 100, 0, 0, 0, 0.6, 512 },       // the full edition's defaults
                      StreamCase { 2, -200, 1, 0, 0, 0, 3.0, 37 },          // deep in the stage, clipping
                      StreamCase { 1, -1500, 2, -300, 0, -600, 1.0, 9 },   // mono, trimmed, low ceiling
                      StreamCase { 2, -3000, 1, -3000, -1200, -3000, 20.0, 64 }, // lowest knee point and ceiling
                      StreamCase { 2, 0, 5, -50, -150, -100, 1.5, 300 },    // knee point at full scale
                      StreamCase { 1, -600, 100000, 0, 0, 0, 0.3, 1 }));    // detector that hardly rises

// Dither is added after the passes: both code paths still agree.
TEST(MainStagePasses, CodePathsAgreeWithDither)
{
    const std::vector<Set> sets = availableSets();
    if (sets.size() < 2)
        GTEST_SKIP() << "AVX2 not available";
    std::vector<std::vector<float>> outputs;
    std::vector<std::array<float, 2>> peaks;
    for (const Set set : sets)
    {
        LimiterEngine engine;
        engine.setInstructionSet(set);
        engine.setParameter(LimiterParam::release, 1);
        engine.setParameter(LimiterParam::ditherOff, 0);
        engine.prepare(44100.0, 2, 333);
        std::vector<float> signal = mixedSignal(2 * 5000, 99u, 2.0);
        for (std::size_t at = 0; at < 5000; at += 333)
            engine.process(signal.data() + 2 * at, std::min<std::size_t>(333, 5000 - at));
        outputs.push_back(signal);
        peaks.push_back(engine.outputPeak());
    }
    EXPECT_TRUE(sameBits(outputs[0], outputs[1]));
    EXPECT_EQ(peaks[0], peaks[1]);
}

namespace
{
// How far x lies from the nearest boundary between two floats, relative to x
// (a double that is itself a float lies on no boundary: 1).
double distanceToFloatBoundary(double x)
{
    const float f = static_cast<float>(x);
    if (static_cast<double>(f) == x)
        return 1.0;
    const float other = std::nextafter(f, x > static_cast<double>(f) ? INFINITY : -INFINITY);
    const double boundary = 0.5 * (static_cast<double>(f) + static_cast<double>(other));
    return std::fabs(x - boundary) / std::fabs(x);
}

// A stage set up by hand: a detector that follows a rising input exactly
// (rise 1 takes the level to an input within a factor of 2), knee point 0.1.
LimiterCoefficients handMadeCoefficients()
{
    LimiterCoefficients q;
    q.trimGain = { 1.0, 1.0 };
    q.thresholdGain2 = 0.1;
    q.gainScale = std::pow(0.1, 0.98);
    q.makeupHalf = std::pow(10.0, 0.1);
    q.mainRise = 1.0;
    q.ceilingGain = 1.0f;
    return q;
}

struct PassesRun
{
    mainStagePasses::Meters meters;
    double level;
    std::size_t exact;
};

// Both passes over stereo `samples` in place, the detector starting at `level`.
PassesRun runPasses(Set set, const LimiterCoefficients& q, std::vector<float>& samples, double level)
{
    const std::size_t frames = samples.size() / 2;
    PassesRun run { {}, level, 0 };
    std::vector<double> levels(mainStagePasses::scratchSize(frames));
    mainStagePasses::measure(set, samples.data(), frames, 2, q, LimiterEngine::inputBound, levels.data(), run.meters);
    run.exact = mainStagePasses::apply(set, samples.data(), frames, 2, q, LimiterEngine::inputBound, levels.data(),
                                       run.level, true, run.meters);
    return run;
}
} // namespace

// Gains and products that lie within a hair of a float boundary, where the
// series cannot decide the rounding, and products that the series alone
// would round to the wrong float: the passes must take the power function
// there, and the results must be those of the written stage.
TEST(MainStagePasses, RoundingsOnAHairAreTakenFromThePowerFunction)
{
    const LimiterCoefficients q = handMadeCoefficients();

    // Detector levels (single-precision values, rising, so that the detector
    // takes each as it comes) whose gain lies within 2^-43 of a float boundary.
    std::vector<float> hardLevels;
    for (float e = 0.5f; e < 0.7f && hardLevels.size() < 6; e = std::nextafter(e, 1.0f))
        if (distanceToFloatBoundary(q.mainGain(e)) < 0x1p-43)
            hardLevels.push_back(e);
    ASSERT_GE(hardLevels.size(), 3u);

    // Stereo frames: first the hard levels as the input level, with a quiet
    // other channel, then a rise to just above 1/sqrt(2) (where the series is
    // least exact); then frames below the level, so that it falls by the
    // fixed factor, each where possible with a sample whose product the
    // series would round to another float than the power function does,
    // on either channel and with either sign.
    std::vector<float> samples;
    for (const float e : hardLevels)
    {
        samples.push_back(e);
        samples.push_back(0.01f);
    }
    samples.push_back(0.01f);
    samples.push_back(-0.7072f);
    double level = 0.7072f;
    std::size_t wrongFrames = 0;
    for (int n = 0; n < 16; ++n)
    {
        level *= LimiterCoefficients::fallFactor;
        const double gain = q.mainGain(level);
        const double seriesGain = mainStagePasses::seriesPower(level) * q.gainScale;
        float v = 0.2f;
        for (float candidate = 0.25f; candidate < 0.5f && v == 0.2f; candidate = std::nextafter(candidate, 1.0f))
            if (static_cast<float>(gain * static_cast<double>(candidate) * q.makeupHalf)
                != static_cast<float>(seriesGain * static_cast<double>(candidate) * q.makeupHalf))
                v = candidate;
        wrongFrames += v != 0.2f ? 1 : 0;
        samples.push_back(n % 2 == 0 ? v : 0.2f);
        samples.push_back(n % 2 == 0 ? -0.2f : -v);
    }
    ASSERT_GE(wrongFrames, 3u);
    const std::size_t frames = samples.size() / 2;
    WrittenStage written;
    written.q = q;
    std::vector<float> expected = samples;
    written.process(expected.data(), frames);

    for (const Set set : availableSets())
    {
        std::vector<float> output = samples;
        const PassesRun run = runPasses(set, q, output, 0.0);
        EXPECT_GE(run.exact, hardLevels.size() + wrongFrames) << "set " << static_cast<int>(set);
        EXPECT_EQ(run.level, written.level);
        EXPECT_EQ(run.level, level);
        EXPECT_TRUE(sameBits(output, expected)) << "set " << static_cast<int>(set);
        EXPECT_EQ(run.meters.minGain, written.meters.minGain);
        EXPECT_EQ(run.meters.outputPeak, written.meters.outputPeak);
    }
}

// Away from the boundaries the series decides alone: over a long ordinary
// stream the power function is the exception.
TEST(MainStagePasses, SeriesDecidesAlmostEveryFrame)
{
    LimiterCoefficients q = handMadeCoefficients();
    q.mainRise = 0.001;
    const std::size_t frames = 20000;
    std::vector<float> samples = limitertest::noise(2 * frames, 0.9, 5u);
    for (const Set set : availableSets())
    {
        std::vector<float> output = samples;
        const PassesRun run = runPasses(set, q, output, 0.3);
        EXPECT_GT(run.meters.minGain, 0.0f);
        EXPECT_LT(run.meters.minGain, 1.0f) << "the stream must reach above the knee point";
        EXPECT_LT(run.exact, frames / 100) << "set " << static_cast<int>(set);
    }
}

TEST(MainStagePasses, UnavailableInstructionSetIsIgnored)
{
    LimiterEngine engine;
    EXPECT_EQ(engine.instructionSet(), LimiterEngine::isAvailable(Set::avx2) ? Set::avx2 : Set::plain);
    engine.setInstructionSet(Set::plain);
    EXPECT_EQ(engine.instructionSet(), Set::plain);
    engine.setInstructionSet(Set::avx2);
    EXPECT_EQ(engine.instructionSet(), LimiterEngine::isAvailable(Set::avx2) ? Set::avx2 : Set::plain);
}
