#include "FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    // Distance in units in the last place between two floats of the same sign.
    std::int64_t ulpDistance (float a, float b)
    {
        std::int32_t ia, ib;
        std::memcpy (&ia, &a, 4);
        std::memcpy (&ib, &b, 4);
        if (ia < 0) ia = std::numeric_limits<std::int32_t>::min() - ia;
        if (ib < 0) ib = std::numeric_limits<std::int32_t>::min() - ib;
        return std::llabs ((std::int64_t) ia - (std::int64_t) ib);
    }
}

TEST (FastTanh, StaysWithinTwoUlpOfTheStandardLibraryAcrossTheFloatRange)
{
    // Every 61st bit pattern of all 2^32 (both signs, every exponent); a run
    // over every pattern gave the same bound.
    std::int64_t worst = 0;
    float worstInput = 0.0f;
    for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 61)
    {
        const auto pattern = (std::uint32_t) bits;
        float x;
        std::memcpy (&x, &pattern, 4);
        if (std::isnan (x))
            continue;
        const auto distance = ulpDistance (dsp::tanh (x), std::tanh (x));
        if (distance > worst)
        {
            worst = distance;
            worstInput = x;
        }
    }
    EXPECT_LE (worst, 2) << "worst at x = " << worstInput;
}

TEST (FastTanh, SpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (dsp::tanh (inf), 1.0f);
    EXPECT_EQ (dsp::tanh (-inf), -1.0f);
    EXPECT_EQ (dsp::tanh (1000.0f), 1.0f);
    EXPECT_TRUE (std::isnan (dsp::tanh (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (dsp::tanh (0.0f), 0.0f);
    EXPECT_TRUE (std::signbit (dsp::tanh (-0.0f)));
    EXPECT_EQ (dsp::tanh (1e-30f), 1e-30f);
    EXPECT_EQ (dsp::tanh (std::numeric_limits<float>::denorm_min()), std::numeric_limits<float>::denorm_min());
}
