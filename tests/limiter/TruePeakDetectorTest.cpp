#include "TruePeakDetector.h"
#include "TruePeakLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int points = TruePeakDetector::points;
constexpr int span = TruePeakDetector::span;
constexpr int halfSpan = TruePeakDetector::halfSpan;
using Set = TruePeakDetector::InstructionSet;

double tap(const TruePeakDetector& detector, int k, int j)
{
    return detector.directTaps()[(std::size_t) (k * points + j)];
}

// Test signals: the samples an interval reads plus the detector's slack.
struct Material
{
    const char* name;
    std::vector<float> (*make)(std::size_t samples);
};

std::vector<float> noise(std::size_t samples, float level, std::uint32_t seed)
{
    std::vector<float> x(samples);
    for (auto& value : x)
    {
        seed = seed * 1664525u + 1013904223u;
        value = level * ((float) seed / 2147483648.0f - 1.0f);
    }
    return x;
}

const Material materials[] = {
    { "loud noise", [](std::size_t n) { return noise(n, 1.6f, 7u); } },
    { "quiet noise", [](std::size_t n) { return noise(n, 1.0e-3f, 99u); } },
    { "sine at 0.45 of the rate", [](std::size_t n) {
          std::vector<float> x(n);
          for (std::size_t i = 0; i < n; ++i)
              x[i] = (float) std::sin(2.0 * 3.14159265358979323846 * 0.45 * (double) i + 0.3);
          return x;
      } },
    { "alternating full scale", [](std::size_t n) {
          std::vector<float> x(n);
          for (std::size_t i = 0; i < n; ++i)
              x[i] = (i / 3) % 2 == 0 ? 1.0f : -1.0f;
          return x;
      } },
};

// The paths this processor runs.
std::vector<Set> availableSets()
{
    std::vector<Set> sets;
    for (const Set set : { Set::plain, Set::avx2 })
        if (TruePeakDetector::isAvailable(set))
            sets.push_back(set);
    return sets;
}

// The peaks of `frames` intervals of x, as the detector computes them.
std::vector<float> detect(const TruePeakDetector& detector, const std::vector<float>& x, std::size_t frames)
{
    std::vector<float> peaks(frames + TruePeakDetector::readPast, -1.0f);
    detector.peaks(x.data(), frames, peaks.data(), false);
    peaks.resize(frames);
    return peaks;
}

std::size_t samplesFor(std::size_t frames)
{
    return frames + span - 1 + TruePeakDetector::readPast;
}
} // namespace

// The detector folds its taps on the assumption that each stage's point at
// offset d is its point at 1 - d reversed, and that the midpoint's taps are
// symmetric: both must hold exactly, on the float taps. Point 0 is the sample
// itself, and the two stages together read the span and nothing beyond it.
TEST(TruePeakDetector, TapsHaveTheShapeTheFoldingAssumes)
{
    const TruePeakDetector detector;
    constexpr int midSpan = 2 * TruePeakDetector::midpointHalfSpan;
    constexpr int quarterSpan = 2 * TruePeakDetector::quarterHalfSpan;

    const auto& mid = detector.midpointTaps();
    ASSERT_EQ(mid.size(), (std::size_t) midSpan);
    double midSum = 0.0;
    for (int k = 0; k < midSpan; ++k)
    {
        EXPECT_EQ(mid[(std::size_t) k], mid[(std::size_t) (midSpan - 1 - k)]) << k;
        midSum += mid[(std::size_t) k];
    }
    EXPECT_NEAR(midSum, 1.0, 1.0e-6);

    const auto& quarter = detector.quarterTaps();
    ASSERT_EQ(quarter.size(), (std::size_t) (quarterSpan * 4));
    auto q = [&](int k, int j) { return quarter[(std::size_t) (k * 4 + j)]; };
    for (int j = 0; j < 4; ++j)
    {
        double sum = 0.0;
        for (int k = 0; k < quarterSpan; ++k)
        {
            if (j == 0)
                EXPECT_EQ(q(k, 0), k == TruePeakDetector::quarterHalfSpan - 1 ? 1.0f : 0.0f) << k;
            else
                EXPECT_EQ(q(k, 4 - j), q(quarterSpan - 1 - k, j)) << "point " << j << ", tap " << k;
            sum += q(k, j);
        }
        EXPECT_NEAR(sum, 1.0, 1.0e-6) << j;
    }

    // The whole interpolation: point 0 the sample, point 8 - j point j
    // reversed, each summing to 1, the nearest samples weighing most.
    const auto& direct = detector.directTaps();
    ASSERT_EQ(direct.size(), (std::size_t) (span * points));
    auto w = [&](int k, int j) { return direct[(std::size_t) (k * points + j)]; };
    for (int k = 0; k < span; ++k)
        EXPECT_EQ(w(k, 0), k == halfSpan - 1 ? 1.0 : 0.0) << k;
    for (int j = 1; j < points; ++j)
    {
        double sum = 0.0;
        for (int k = 0; k < span; ++k)
        {
            EXPECT_NEAR(w(k, points - j), w(span - 1 - k, j), 1.0e-15) << "point " << j << ", tap " << k;
            sum += w(k, j);
        }
        EXPECT_NEAR(sum, 1.0, 1.0e-12) << j;
        EXPECT_GT(w(halfSpan - 1, j) + w(halfSpan, j), 0.9) << j;
        // The first half's points reach the span's first sample, the second
        // half's its last: the span is what the readings need.
        if (j < points / 2)
            EXPECT_NE(w(0, j), 0.0) << j;
        if (j > points / 2)
            EXPECT_NE(w(span - 1, j), 0.0) << j;
    }
}

// Each interval's peak is the largest magnitude of the direct interpolation
// at the eight points, within float rounding.
TEST(TruePeakDetector, MatchesTheDirectInterpolation)
{
    for (const Set set : availableSets())
    {
        TruePeakDetector detector;
        detector.setInstructionSet(set);
        ASSERT_EQ(detector.instructionSet(), set);

        for (const auto& material : materials)
            for (const std::size_t frames : { 1u, 7u, 8u, 9u, 63u, 64u, 65u, 300u })
            {
                const auto x = material.make(samplesFor(frames));
                const auto peaks = detect(detector, x, frames);
                double level = 0.0;
                for (const float value : x)
                    level = std::max(level, (double) std::abs(value));

                for (std::size_t i = 0; i < frames; ++i)
                {
                    double expected = 0.0;
                    for (int j = 0; j < points; ++j)
                    {
                        double sum = 0.0;
                        for (int k = 0; k < span; ++k)
                            sum += tap(detector, k, j) * (double) x[i + (std::size_t) k];
                        expected = std::max(expected, std::abs(sum));
                    }
                    ASSERT_NEAR(peaks[i], expected, 1.0e-5 * level)
                        << material.name << ", " << frames << " frames, interval " << i
                        << (set == Set::avx2 ? ", AVX2" : ", plain");
                }
            }
    }
}

TEST(TruePeakDetector, CombinesChannelsAndIgnoresNaN)
{
    const TruePeakDetector detector;
    const std::size_t frames = 40;
    const auto quiet = noise(samplesFor(frames), 0.1f, 3u);
    auto loud = noise(samplesFor(frames), 1.0f, 5u);

    std::vector<float> peaks(frames + TruePeakDetector::readPast);
    detector.peaks(quiet.data(), frames, peaks.data(), false);
    detector.peaks(loud.data(), frames, peaks.data(), true);
    const auto loudAlone = detect(detector, loud, frames);
    for (std::size_t i = 0; i < frames; ++i)
        EXPECT_EQ(peaks[i], loudAlone[i]) << i;

    // A NaN sample in one channel neither raises nor hides the other's peak.
    auto broken = quiet;
    broken[halfSpan + 3] = std::numeric_limits<float>::quiet_NaN();
    detector.peaks(broken.data(), frames, peaks.data(), false);
    for (std::size_t i = 0; i < frames; ++i)
        EXPECT_FALSE(std::isnan(peaks[i])) << i;
    detector.peaks(loud.data(), frames, peaks.data(), true);
    for (std::size_t i = 0; i < frames; ++i)
        EXPECT_EQ(peaks[i], loudAlone[i]) << i;
}

// Interval i's peak as the detector defines it, one float operation at a time
// in its order: the midpoints from the folded midpoint taps, the quarter
// points from the folded quarter taps, then the largest magnitude (a NaN
// never wins).
float foldedPeak(const TruePeakDetector& detector, const float* x, std::size_t i)
{
    constexpr int midHalf = TruePeakDetector::midpointHalfSpan;
    constexpr int quarterHalf = TruePeakDetector::quarterHalfSpan;
    const auto& mid = detector.midpointTaps();
    const auto& folded = detector.foldedQuarterTaps();

    // The midpoint between x[t + midHalf - 1] and x[t + midHalf].
    auto midpoint = [&](std::size_t t) {
        float sum = 0.0f;
        for (int k = 0; k < midHalf; ++k)
            sum += (x[t + (std::size_t) k] + x[t + (std::size_t) (2 * midHalf - 1 - k)]) * mid[(std::size_t) k];
        return sum;
    };
    const std::size_t s = i + halfSpan - 1;
    const std::size_t m = i + (std::size_t) (halfSpan - midHalf);
    auto sample = [&](int j) { return x[s + (std::size_t) j]; };
    auto halfway = [&](int j) { return midpoint(m + (std::size_t) j); };
    const float early[] = { halfway(-2), sample(-1), halfway(-1), sample(0), halfway(0), sample(1), halfway(1), sample(2) };
    const float late[] = { sample(-1), halfway(-1), sample(0), halfway(0), sample(1), halfway(1), sample(2), halfway(2) };

    std::vector<float> values { sample(0), halfway(0) };
    for (const float* z : { early, late })
    {
        float a = 0.0f, b = 0.0f, h = 0.0f;
        for (int k = 0; k < quarterHalf; ++k)
        {
            const float u = z[k] + z[2 * quarterHalf - 1 - k];
            const float v = z[k] - z[2 * quarterHalf - 1 - k];
            a += u * folded[(std::size_t) (3 * k)];
            b += v * folded[(std::size_t) (3 * k + 1)];
            h += u * folded[(std::size_t) (3 * k + 2)];
        }
        values.insert(values.end(), { a + b, h, a - b });
    }

    float peak = 0.0f;
    for (const float value : values)
        peak = std::abs(value) > peak ? std::abs(value) : peak;
    return peak;
}

// Each path gives exactly the folded definition's bits for every count of
// intervals up to past two of the detector's passes (every remainder of its
// passes and of the sets of lanes it takes together), alone and combined
// with a louder and a quieter channel, on signals with non-finite samples.
TEST(TruePeakDetector, EveryPathGivesTheFoldedDefinitionsBitsAtEveryLength)
{
    constexpr std::size_t longest = 2 * TruePeakDetector::intervalsPerPass + 40;
    for (const Set set : availableSets())
    {
        TruePeakDetector detector;
        detector.setInstructionSet(set);
        ASSERT_EQ(detector.instructionSet(), set);
        const char* path = set == Set::avx2 ? "AVX2" : "plain";

        for (const auto& material : materials)
        {
            auto x = material.make(samplesFor(longest));
            x[x.size() / 2] = std::numeric_limits<float>::infinity();
            x[x.size() / 3] = std::numeric_limits<float>::quiet_NaN();
            const auto other = noise(x.size(), 0.8f, 123u);

            std::vector<float> expected(longest), otherExpected(longest);
            for (std::size_t i = 0; i < longest; ++i)
            {
                expected[i] = foldedPeak(detector, x.data(), i);
                otherExpected[i] = foldedPeak(detector, other.data(), i);
            }

            for (std::size_t frames = 1; frames <= longest; ++frames)
            {
                const auto peaks = detect(detector, x, frames);
                ASSERT_EQ(std::memcmp(peaks.data(), expected.data(), frames * sizeof(float)), 0)
                    << material.name << ", " << frames << " frames, " << path;

                std::vector<float> combined(frames + TruePeakDetector::readPast);
                detector.peaks(other.data(), frames, combined.data(), false);
                detector.peaks(x.data(), frames, combined.data(), true);
                for (std::size_t i = 0; i < frames; ++i)
                    ASSERT_EQ(combined[i], std::max(expected[i], otherExpected[i]))
                        << material.name << ", " << frames << " frames, interval " << i << ", " << path;
            }
        }
    }
}

// The AVX2 and the plain version, each forced, give the same bits: the
// detector's peaks, and the limiter's whole output through them.
TEST(TruePeakDetector, PlainAndAvx2GiveTheSameBits)
{
    if (! TruePeakDetector::isAvailable(Set::avx2))
        GTEST_SKIP() << "this processor has no AVX2";

    TruePeakDetector plain, avx2;
    plain.setInstructionSet(Set::plain);
    avx2.setInstructionSet(Set::avx2);
    ASSERT_EQ(plain.instructionSet(), Set::plain);
    ASSERT_EQ(avx2.instructionSet(), Set::avx2);

    for (const auto& material : materials)
        for (const std::size_t frames : { 1u, 5u, 8u, 13u, 64u, 71u, 512u })
        {
            auto x = material.make(samplesFor(frames));
            x[x.size() / 2] = std::numeric_limits<float>::infinity();
            x[x.size() / 3] = std::numeric_limits<float>::quiet_NaN();
            x[x.size() / 4] = std::numeric_limits<float>::denorm_min();
            const auto a = detect(plain, x, frames), b = detect(avx2, x, frames);
            EXPECT_EQ(std::memcmp(a.data(), b.data(), frames * sizeof(float)), 0) << material.name << ", " << frames;
        }

    for (const double rate : { 44100.0, 96000.0 })
    {
        auto audio = noise((std::size_t) rate / 2, 2.0f, 11u);
        for (std::size_t i = 0; i < audio.size(); ++i)
            audio[i] *= (i / 4000) % 2 == 0 ? 1.0f : 0.02f;
        std::vector<float> outputs[2];
        for (const Set set : { Set::plain, Set::avx2 })
        {
            TruePeakLimiter limiter;
            limiter.setInstructionSet(set);
            ASSERT_EQ(limiter.instructionSet(), set);
            limiter.prepare(rate, 2, 333);
            limiter.setCeilingDb(-1.0f);
            auto out = audio;
            for (std::size_t start = 0; start < out.size() / 2; start += 333)
                limiter.process(out.data() + 2 * start, std::min<std::size_t>(333, out.size() / 2 - start));
            outputs[set == Set::avx2 ? 1 : 0] = out;
        }
        ASSERT_NE(outputs[0], audio) << "the limiter must act";
        EXPECT_EQ(std::memcmp(outputs[0].data(), outputs[1].data(), audio.size() * sizeof(float)), 0) << rate;
    }
}
