/*
 * Checks the clamps and the input bound against plain reference versions, comparing bit patterns
 * instead of values. One list of probe values, made of chosen edge cases and seeded random
 * patterns, runs through both forms. Two further tests state the special cases outright: the
 * clamps let NaN and negative zero through, while the input bound turns NaN and infinities into
 * positive zero.
 */
#include "DspMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The clamps and the input bound are written in a form that vectorises; here
// they are checked bit for bit against their plain definitions, over the
// values where the two forms could part: signed zeros, NaN, infinities,
// denormals, the edges and random bit patterns.

namespace
{
    // Comparing bits tells -0.0 from 0.0, which compare equal as floats, and lets a NaN be
    // compared at all. Copying the bytes avoids the undefined behaviour of a pointer cast.
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    float fromBits (std::uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    // The hand-picked values include both neighbours of 1 and the floats just inside and outside
    // the input limit, where a wrong comparison would show.
    std::vector<float> probeValues()
    {
        constexpr float inf = std::numeric_limits<float>::infinity();
        std::vector<float> values {
            0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.2f, -1.2f, 1.0000001f, 0.99999994f,
            dsp::inputLimit, -dsp::inputLimit, std::nextafter (dsp::inputLimit, inf), std::nextafter (-dsp::inputLimit, -inf),
            std::nextafter (dsp::inputLimit, 0.0f), std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
            std::numeric_limits<float>::min(), -std::numeric_limits<float>::min(),
            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
            inf, -inf, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
            fromBits (0x7fa00000u), fromBits (0xffc00001u),   // a signalling NaN and a negative NaN with payload
        };

        // The fixed seed gives the same patterns on every run, so a failure can be repeated. Raw
        // bits spread over all exponents; about one in 256 is an infinity or a NaN.
        std::mt19937 random (7);
        for (int i = 0; i < 20000; ++i)
            values.push_back (fromBits (random()));
        return values;
    }

    // Negative zero and NaN are not below 0, and std::min returns its first argument unless hi is
    // smaller, so both come out unchanged. A plain max with 0 could lose the sign or the NaN.
    float clampUpperReference (float x, float hi)    { return x < 0.0f ? 0.0f : std::min (x, hi); }

    float boundedInputReference (float x)
    {
        // The finite check comes first because a clamp alone would turn an infinity into the limit
        // instead of 0.
        return std::isfinite (x) ? std::clamp (x, -dsp::inputLimit, dsp::inputLimit) : 0.0f;
    }

    // NaN results are compared as NaN (their payload is not part of the definition).
    void expectSameValue (float actual, float expected, float input)
    {
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (actual)) << "input bits " << std::hex << bitsOf (input);
        else
            EXPECT_EQ (bitsOf (actual), bitsOf (expected)) << "input " << input << " (bits " << std::hex << bitsOf (input) << ")";
    }
}

TEST (DspMath, ClampUpperIsTheDefinitionForEveryInput)
{
    // 1.0 and 1.2 are themselves in the probe list, with close neighbours around 1.0, so the upper
    // edge is hit exactly.
    for (const float hi : { 1.0f, 1.2f, 0.5f })
        for (const float x : probeValues())
            expectSameValue (dsp::clampUpper (x, hi), clampUpperReference (x, hi), x);
}

TEST (DspMath, ClampKeepsASignedZeroAndANaN)
{
    EXPECT_EQ (bitsOf (dsp::clamp01 (-0.0f)), bitsOf (-0.0f));
    EXPECT_EQ (bitsOf (dsp::clamp01 (0.0f)), bitsOf (0.0f));
    EXPECT_TRUE (std::isnan (dsp::clamp01 (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (dsp::clamp01 (-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (dsp::clamp01 (std::numeric_limits<float>::infinity()), 1.0f);
}

TEST (DspMath, BoundedInputIsTheDefinitionForEveryInput)
{
    for (const float x : probeValues())
    {
        const float actual = dsp::boundedInput (x);
        // The reference never returns NaN, so every result can be compared by its bits, without
        // the NaN exception used for the clamps.
        EXPECT_EQ (bitsOf (actual), bitsOf (boundedInputReference (x))) << "input bits " << std::hex << bitsOf (x);
    }
}

TEST (DspMath, BoundedInputTurnsEveryNonFiniteSampleIntoZeroAndKeepsTheRestWithinTheLimit)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (bitsOf (dsp::boundedInput (inf)), bitsOf (0.0f));
    EXPECT_EQ (bitsOf (dsp::boundedInput (-inf)), bitsOf (0.0f));
    EXPECT_EQ (bitsOf (dsp::boundedInput (-std::numeric_limits<float>::quiet_NaN())), bitsOf (0.0f));
    // Large finite samples go to the limit with their sign kept, unlike the infinities above,
    // which become 0.
    EXPECT_EQ (dsp::boundedInput (-std::numeric_limits<float>::max()), -dsp::inputLimit);
    EXPECT_EQ (dsp::boundedInput (1000.0f), dsp::inputLimit);
    EXPECT_EQ (bitsOf (dsp::boundedInput (-0.0f)), bitsOf (-0.0f));
}
