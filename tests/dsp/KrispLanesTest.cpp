#include "KrispLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <array>
#include <limits>
#include <sstream>
#include <vector>

// Krisp's shaping in lanes leaves out terms that it proves exactly 0 (or
// ramps exactly 0 or 1) for all lanes of a set (four or eight). Every lane must still give the
// bits of the shaping written straight from its formula; the inputs here sit
// on and next to every edge where a term opens, so that a skip taken one
// step too early shows.

#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    // Eight samples make a chunk: one set of eight lanes, or two of four.
    constexpr int width = 8;

    // The shaping as the formula reads, term by term, in its order.
    float formulaShape (float p, float y, float d, float f, float s, float U)
    {
        auto clamp = [] (float x, float hi) { return x < 0.0f ? 0.0f : std::min (x, hi); };

        const float E = clamp ((p - 0.4f) / 0.35f, 1.0f);
        const float cubeHigh = p * 5.0f * p * p;
        const float cubeLow = p * 2.2f * p * p;
        const float S = clamp ((p - 0.25f) / 0.35f, 1.0f);
        const float Z = 1.0f - clamp ((p - 0.22f) / 0.53f, 1.0f) * 0.42f;
        const float j = (1.0f - Z) * 0.45f;
        const float quietWeight = p * 0.65f;
        const float knee = (E * 0.75f * E * E + 0.25f) * E * 0.82f;
        const float openness = 1.0f - E;
        const float sustainWeight = p * 0.7f;

        const float T = clamp ((f - s) / (s + 0.04f), 1.2f);
        const float spike = cubeHigh * std::max (T - 0.65f, 0.0f) * std::max (T - 0.65f, 0.0f);
        const float q = std::abs (d);
        const float R = clamp ((q - 0.42f) / 0.1f, 1.0f);
        const float Qq = clamp ((q - 0.435f) / 0.055f, 1.0f);
        const float W = clamp ((0.068f - U) / 0.019f, 1.0f);
        const float Y = clamp ((0.033f - U) / 0.02f, 1.0f);
        const float X = clamp ((U - 0.16f) / 0.055f, 1.0f);
        const float D = (1.0f - S * 0.78f * Qq * W) * (cubeLow * R * std::min (T + T, 1.0f));
        const float core = ((1.0f - j) * (T * 1.65f) + 0.016f) * p + Z * spike + ((1.0f - W) * j + Z) * D;
        const float B = S * quietWeight * Y * (clamp ((0.48f - q) / 0.045f, 1.0f) * clamp ((q - 0.3f) / 0.1f, 1.0f)) + core;
        const float e = std::max (B - 0.55f, 0.0f);
        const float soft = (e / (e + 0.24f)) * (knee * e);
        const float aa = clamp ((q - 0.32f) / 0.12f, 1.0f);
        const float factor = sustainWeight * S * openness * X * aa + ((B + 1.0f) - soft);
        return y * factor;
    }

    struct Sample
    {
        float y, d, fast, slow, U;
    };

    using Chunk = std::array<Sample, width>;

    // The lanes' shaping of the chunk as the chain calls it, N lanes at a
    // time: the ramps of the level average judged from those N values, or
    // taken as sloped throughout.
    template <int N>
    [[gnu::always_inline]] inline void shapeChunk (const KrispStage::Frame& f, const Chunk& c, bool judged, float* out)
    {
        using L = KrispLanes::Shaping<N>;
        for (int start = 0; start < width; start += N)
        {
            float v[5][N];
            for (int i = 0; i < N; ++i)
            {
                const auto& x = c[(size_t) (start + i)];
                v[0][i] = x.y;
                v[1][i] = x.d;
                v[2][i] = x.fast;
                v[3][i] = x.slow;
                v[4][i] = x.U;
            }
            const auto sloped = KrispLanes::Stretch::sloped;
            const auto stretch = judged ? L::levelStretch (v[4], N) : KrispLanes::LevelStretch { sloped, sloped, sloped };
            L::store (out + start, L::shape (f, L::load (v[0]), L::load (v[1]), L::load (v[2]), L::load (v[3]), L::load (v[4]),
                                             stretch));
        }
    }

    void shapePlain (const KrispStage::Frame& f, const Chunk& c, bool judged, float* out, int lanes)
    {
        lanes == 4 ? shapeChunk<4> (f, c, judged, out) : shapeChunk<8> (f, c, judged, out);
    }

#if defined (__x86_64__) && defined (__GNUC__)
    // Eight lanes built for AVX2, as the chain's AVX2 version builds them.
    __attribute__ ((target ("avx2"), noinline)) void shapeAvx2 (const KrispStage::Frame& f, const Chunk& c, bool judged, float* out)
    {
        shapeChunk<8> (f, c, judged, out);
    }
    const bool avx2 = __builtin_cpu_supports ("avx2");
#endif

    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    // Every lane of the chunk, on every path, against the formula and the
    // scalar stage; the first difference is described in the result.
    ::testing::AssertionResult matchesFormula (float p, const Chunk& c)
    {
        const auto f = KrispStage::frame (p);
        float results[6][width];
        const char* names[6] = { "four lanes judged", "four lanes sloped", "eight lanes judged", "eight lanes sloped",
                                 "eight AVX2 lanes judged", "eight AVX2 lanes sloped" };
        int paths = 4;
        shapePlain (f, c, true, results[0], 4);
        shapePlain (f, c, false, results[1], 4);
        shapePlain (f, c, true, results[2], 8);
        shapePlain (f, c, false, results[3], 8);
#if defined (__x86_64__) && defined (__GNUC__)
        if (avx2)
        {
            shapeAvx2 (f, c, true, results[4]);
            shapeAvx2 (f, c, false, results[5]);
            paths = 6;
        }
#endif
        for (int i = 0; i < width; ++i)
        {
            const auto& x = c[(size_t) i];
            const float expected = formulaShape (p, x.y, x.d, x.fast, x.slow, x.U);
            const float scalar = KrispStage::shape (f, x.y, x.d, x.fast, x.slow, x.U);
            for (int path = 0; path < paths; ++path)
                if (bitsOf (results[path][i]) != bitsOf (expected) || bitsOf (scalar) != bitsOf (expected))
                {
                    std::ostringstream text;
                    text.precision (9);
                    text << names[path] << " lane " << i << " p=" << p << " y=" << x.y << " d=" << x.d << " fast=" << x.fast
                         << " slow=" << x.slow << " U=" << x.U << ": " << results[path][i] << " (scalar " << scalar
                         << ") vs " << expected;
                    return ::testing::AssertionFailure() << text.str();
                }
        }
        return ::testing::AssertionSuccess();
    }

    float below (float x)  { return std::nextafter (x, -std::numeric_limits<float>::infinity()); }
    float above (float x)  { return std::nextafter (x, std::numeric_limits<float>::infinity()); }

    // A value, its two float neighbours, and values a little further in on
    // either side (where a term just opened is already large enough to show
    // in the result's rounding).
    void around (std::vector<float>& values, float x)
    {
        values.insert (values.end(), { below (x), x, above (x), x - 5.0e-5f, x + 5.0e-5f });
    }

    // The input-gained levels where the ramps of q open or close: R from
    // 0.42 to 0.52, Qq from 0.435 to 0.49, the band from 0.3 (rising) and
    // 0.48 (falling, over 0.045), aa from 0.32 to 0.44; and the values whose
    // distance to an edge is exactly a ramp's width.
    std::vector<float> levelEdges()
    {
        std::vector<float> q { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, std::numeric_limits<float>::min(), 0.1f, 0.6f, 1.0f, 256.0f };
        for (float edge : { 0.3f, 0.32f, 0.42f, 0.435f, 0.48f, 0.4f, 0.44f, 0.49f, 0.52f })
            around (q, edge);
        around (q, 0.42f + 0.1f);
        around (q, 0.435f + 0.055f);
        around (q, 0.32f + 0.12f);
        around (q, 0.48f - 0.045f);
        return q;
    }

    // Level averages where W (0.068 falling over 0.019), Y (0.033 over 0.02)
    // and X (0.16 rising over 0.055) open or close.
    std::vector<float> averageEdges()
    {
        std::vector<float> U { 0.0f, 1.0e-40f, 0.1f, 0.5f, 256.0f };
        for (float edge : { 0.068f, 0.033f, 0.16f, 0.068f - 0.019f, 0.033f - 0.02f, 0.16f + 0.055f })
            around (U, edge);
        return U;
    }

    // Amounts where the frame's terms change: S opens at 0.25, the knee at
    // 0.4, the sustain weight closes at 0.75.
    std::vector<float> amountEdges()
    {
        std::vector<float> p { 0.001f, 1.0e-30f, 0.6f, 1.0f };
        for (float edge : { 0.25f, 0.4f, 0.75f, 0.22f })
            around (p, edge);
        return p;
    }

    // Envelope pairs (fast, slow): no transient, small and large ones (T up
    // to and beyond its cap of 1.2, and just around the spike's 0.65), a
    // falling level (T below 0), and zeros.
    std::vector<std::pair<float, float>> envelopeEdges()
    {
        return { { 0.0f, 0.0f }, { 0.2f, 0.2f }, { 0.3f, 0.1f }, { 0.1f, 0.3f }, { 1.0f, 0.0f }, { 256.0f, 0.001f },
                 { 0.05f, 0.02f }, { 0.1f + 0.65f * 0.14f, 0.1f }, { 1.0e-40f, 0.0f } };
    }
}

// Each edge value in all eight lanes alike (where a term is exactly 0 in every
// lane, the lanes leave it out), over every amount and envelope pair.
TEST (KrispLanes, MatchTheFormulaOnEveryEdgeInAllLanesAlike)
{
    const auto levels = levelEdges();
    const auto averages = averageEdges();
    for (float p : amountEdges())
        for (const auto& [fast, slow] : envelopeEdges())
            for (float q : levels)
                for (float U : averages)
                {
                    Chunk c;
                    c.fill ({ q < 0.5f ? 0.35f : -0.7f, q, fast, slow, U });
                    ASSERT_TRUE (matchesFormula (p, c));
                }
}

// All lanes flat but one: the one lane that opens a term (the level past an
// edge, a level average on a ramp, a boost past the knee's start) must get
// it, in whichever lane it sits.
TEST (KrispLanes, OneLaneLeavingAFlatRegionGetsItsTerm)
{
    const Sample quiet { 0.2f, 0.1f, 0.1f, 0.1f, 0.25f };   // T = 0, q below every ramp, W = Y = 0, X = 1
    std::vector<Sample> openers;
    for (float q : { above (0.3f), 0.30005f, above (0.32f), 0.32005f, above (0.42f), 0.42005f, above (0.435f), 0.43505f,
                     0.45f, 0.47f, below (0.48f), 0.47995f, 0.5f })
        for (float sign : { 1.0f, -1.0f })
            openers.push_back ({ 0.3f, sign * q, 0.1f, 0.1f, 0.25f });
    for (float U : { below (0.033f), 0.02f, below (0.068f), 0.05f, above (0.16f), below (0.215f), 0.0f })
        for (float q : { 0.1f, 0.31f, 0.33f, 0.45f })
            openers.push_back ({ 0.3f, q, 0.1f, 0.1f, U });
    for (float fast : { 0.2f, 0.3f, 1.0f })   // boosts past 0.55 at higher amounts
        openers.push_back ({ 0.3f, 0.1f, fast, 0.05f, 0.25f });

    for (float p : { 0.3f, 0.5f, 0.6f, 0.7f, 1.0f })
        for (const auto& opener : openers)
            for (int lane = 0; lane < width; ++lane)
            {
                Chunk c;
                c.fill (quiet);
                c[(size_t) lane] = opener;
                ASSERT_TRUE (matchesFormula (p, c)) << "opening lane " << lane;
            }
}

// Lanes whose fast envelope is nowhere above the slow one have no transient
// term, at any input level (the dip term above 0.42 included): one lane whose
// fast envelope rises past the slow one, by a float step or by much, must get
// its transient measure and dip term, in whichever lane it sits.
TEST (KrispLanes, OneRisingLaneGetsItsTransientTerms)
{
    for (float p : { 0.3f, 0.6f, 1.0f })
        for (float q : { 0.1f, 0.43f, 0.45f, 0.5f })
            for (float flatFast : { 0.1f, 0.08f })      // level with the slow envelope, or below it
                for (float risingFast : { above (0.1f), 0.10005f, 0.12f, 0.3f })
                    for (int lane = 0; lane < width; ++lane)
                    {
                        Chunk c;
                        c.fill ({ 0.3f, -q, flatFast, 0.1f, 0.25f });
                        c[(size_t) lane] = { 0.3f, q, risingFast, 0.1f, 0.25f };
                        ASSERT_TRUE (matchesFormula (p, c)) << "rising lane " << lane << ", level " << q;
                    }
}

// Boosts B around 0.55, where the knee starts to soften them: fast envelopes
// found by bisection so that B crosses 0.55, then lanes a few float steps and
// a few thousandths of the boost on either side.
TEST (KrispLanes, MatchTheFormulaWhereTheKneeStarts)
{
    const float slow = 0.1f;
    for (float p : { 0.41f, 0.5f, 0.6f, 0.8f, 1.0f })
    {
        const auto f = KrispStage::frame (p);
        auto boost = [&f, slow] (float fast)   // B for a quiet input (no level terms)
        {
            const float T = dsp::clampUpper ((fast - slow) / (slow + 0.04f), 1.2f);
            const float over = std::max (T - 0.65f, 0.0f);
            return ((1.0f - f.j) * (T * 1.65f) + 0.016f) * f.p + f.Z * (f.cubeHigh * over * over);
        };
        float low = slow, high = slow + 0.168f;   // T from 0 to 1.2
        ASSERT_LT (boost (low), 0.55f);
        ASSERT_GT (boost (high), 0.55f);
        while (above (low) < high)
        {
            float middle = low + (high - low) * 0.5f;
            if (middle <= low || middle >= high)
                middle = above (low);
            if (boost (middle) > 0.55f)
                high = middle;
            else
                low = middle;
        }

        std::vector<float> fasts;
        float step = low;
        for (int i = 0; i < 16; ++i)
            step = below (step);
        for (int i = 0; i < 32; ++i, step = above (step))
            fasts.push_back (step);
        for (int i = -16; i < 16; ++i)
            fasts.push_back (low + (float) i * 2.0e-5f);

        int opened = 0;
        for (size_t start = 0; start < fasts.size(); start += width)
        {
            Chunk c;
            for (int i = 0; i < width; ++i)
            {
                c[(size_t) i] = { 0.5f, 0.1f, fasts[start + (size_t) i], slow, 0.25f };
                opened += boost (c[(size_t) i].fast) > 0.55f ? 1 : 0;
            }
            ASSERT_TRUE (matchesFormula (p, c));
        }
        EXPECT_GT (opened, 8) << "p=" << p;
        EXPECT_LT (opened, (int) fasts.size() - 8) << "p=" << p;
    }
}

// Mixed lanes from every edge at once, then random ones: quiet inputs (where
// most terms vanish), loud ones, and every amount.
TEST (KrispLanes, MatchTheFormulaOnMixedAndRandomLanes)
{
    const auto levels = levelEdges();
    const auto averages = averageEdges();
    const auto envelopes = envelopeEdges();
    int n = 0;
    for (float p : amountEdges())
        for (int start = 0; start < 600; ++start)
        {
            Chunk c;
            for (auto& x : c)
            {
                ++n;
                const auto& [fast, slow] = envelopes[(size_t) (n % (int) envelopes.size())];
                x = { (n % 3 == 0 ? -1.0f : 1.0f) * 0.4f, levels[(size_t) (n * 7 % (int) levels.size())], fast, slow,
                      averages[(size_t) (n * 5 % (int) averages.size())] };
            }
            ASSERT_TRUE (matchesFormula (p, c));
        }

    std::uint32_t state = 2463534242u;
    auto next = [&state] (float lo, float hi)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return lo + (hi - lo) * (float) (state >> 8) * (1.0f / 16777216.0f);
    };
    for (int round = 0; round < 40000; ++round)
    {
        const float p = round % 7 == 0 ? 1.0f : next (0.001f, 1.0f);
        const float loudness = round % 3 == 0 ? 0.3f : round % 3 == 1 ? 0.55f : 2.0f;
        const float average = next (0.0f, 0.3f);
        Chunk c;
        for (auto& x : c)
            x = { next (-256.0f, 256.0f), next (-loudness, loudness), next (0.0f, round % 5 == 0 ? 256.0f : 1.0f),
                  next (0.0f, round % 11 == 0 ? 256.0f : 1.0f), average + next (0.0f, 0.02f) };
        ASSERT_TRUE (matchesFormula (p, c));
    }
}

// The level average's ramps are judged from the stretch's lowest and highest
// value: exactly 0 or 1 only where every value of the stretch is flat.
TEST (KrispLanes, JudgeTheLevelRampsOverAStretch)
{
    using KrispLanes::Stretch;
    struct Case { float low, high; Stretch W, Y, X; };
    const Case cases[] = {
        { 0.25f, 0.3f, Stretch::zero, Stretch::zero, Stretch::one },
        { 0.068f, 0.16f, Stretch::zero, Stretch::zero, Stretch::zero },
        { below (0.068f), 0.1f, Stretch::sloped, Stretch::zero, Stretch::zero },
        { 0.033f, 0.05f, Stretch::sloped, Stretch::zero, Stretch::zero },
        { 0.0f, 0.01f, Stretch::one, Stretch::one, Stretch::zero },
        { 0.0f, 0.014f, Stretch::one, Stretch::sloped, Stretch::zero },
        { 0.1f, above (0.16f), Stretch::zero, Stretch::zero, Stretch::sloped },
        { 0.22f, 1.0f, Stretch::zero, Stretch::zero, Stretch::one },
        { 0.21f, 1.0f, Stretch::zero, Stretch::zero, Stretch::sloped },
        { 0.0f, 1.0f, Stretch::sloped, Stretch::sloped, Stretch::sloped },
    };
    for (const auto& c : cases)
    {
        // Sixteen values from low to high, the extremes anywhere in the run.
        float U[2 * width];
        for (int i = 0; i < 2 * width; ++i)
            U[i] = c.low + (c.high - c.low) * (float) ((i * 5) % (2 * width)) / (float) (2 * width - 1);
        U[3] = c.low;
        U[12] = c.high;
        const auto stretch = KrispLanes::Shaping<8>::levelStretch (U, 2 * width);
        const auto four = KrispLanes::Shaping<4>::levelStretch (U, 2 * width);
        const auto odd = KrispLanes::Shaping<8>::levelStretch (U, 2 * width - 3);   // a tail after the lanes
        EXPECT_EQ (four.W, stretch.W);
        EXPECT_EQ (four.Y, stretch.Y);
        EXPECT_EQ (four.X, stretch.X);
        EXPECT_EQ (odd.W, stretch.W);
        EXPECT_EQ (odd.Y, stretch.Y);
        EXPECT_EQ (odd.X, stretch.X);
        EXPECT_EQ (stretch.W, c.W) << c.low << " to " << c.high;
        EXPECT_EQ (stretch.Y, c.Y) << c.low << " to " << c.high;
        EXPECT_EQ (stretch.X, c.X) << c.low << " to " << c.high;
    }
}

namespace
{
    // Each lane select against its scalar definition, over values where the
    // operand order shows: equal values, +0 against -0, NaN on either side,
    // infinities and the bounds themselves.
    template <int N>
    void expectSelectsAsScalar()
    {
        using L = KrispLanes::Shaping<N>;
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const std::vector<float> values { 0.0f, -0.0f, nan, -nan, inf, -inf, 1.0f, 1.2f, -1.0f, 0.5f,
                                          std::nextafter (1.0f, 2.0f), std::nextafter (1.2f, 0.0f), 1e-40f, -1e-40f };

        auto bits = [] (float v) { std::uint32_t b; std::memcpy (&b, &v, sizeof b); return b; };
        auto same = [&] (float got, float want, const char* what, float a, float b)
        {
            EXPECT_TRUE (bits (got) == bits (want) || (std::isnan (got) && std::isnan (want) && (bits (got) >> 31) == (bits (want) >> 31)))
                << what << " (" << a << ", " << b << ") gave " << got << ", expected " << want << " (" << N << " lanes)";
        };

        for (float a : values)
        {
            // Lane k pairs a with values[k], so every lane position meets
            // every case.
            for (size_t start = 0; start < values.size(); start += N)
            {
                typename L::Lanes x {}, y {};
                for (int k = 0; k < N; ++k)
                {
                    x[k] = a;
                    y[k] = values[(start + (size_t) k) % values.size()];
                }

                const auto smaller = L::smallerOf (x, y);
                const auto larger = L::largerOf (x, y);
                const auto clamped = L::clampUpper (y, 1.2f);
                const auto unit = L::clamp01 (y);
                const auto nonNegative = L::atLeastZero (y);
                const auto capped = L::atMost (y, 1.0f);

                for (int k = 0; k < N; ++k)
                {
                    const float b = y[k];
                    same (smaller[k], a < b ? a : b, "smallerOf", a, b);
                    same (larger[k], a > b ? a : b, "largerOf", a, b);
                    same (clamped[k], dsp::clampUpper (b, 1.2f), "clampUpper", b, 1.2f);
                    same (unit[k], dsp::clamp01 (b), "clamp01", b, 1.0f);
                    same (nonNegative[k], std::max (b, 0.0f), "atLeastZero", b, 0.0f);
                    same (capped[k], std::min (b, 1.0f), "atMost", b, 1.0f);
                }
            }
        }
    }
}

TEST (KrispLanes, SelectsGiveTheScalarHelpersResultsForZerosNaNsAndInfinities)
{
    expectSelectsAsScalar<4>();
    expectSelectsAsScalar<8>();
}
