#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp
{
    // Hyperbolic tangent of a float, evaluated in double precision without
    // branches or library calls so that loops over it vectorise. The double
    // result is accurate to about 1e-12 before it is rounded to float, so it
    // stays within 2 ulp of the standard library's float tanh over the whole
    // float range (checked by the tests).
    inline float tanh (float input) noexcept
    {
        const double x = input;
        const double ax = std::fabs (x);

        // Near 0: the odd Taylor series, exact to double rounding below 1/16.
        const double x2 = x * x;
        const double series = x * (1.0 + x2 * (-1.0 / 3.0 + x2 * (2.0 / 15.0 + x2 * (-17.0 / 315.0 + x2 * (62.0 / 2835.0)))));

        // Elsewhere: (e - 1) / (e + 1) with e = exp (2 |x|), the exponential
        // reduced to 2^n x exp (r), |r| <= ln 2 / 2.
        const double y = 2.0 * ax > 40.0 ? 40.0 : 2.0 * ax;   // NaN stays NaN
        constexpr double shifter = 6755399441055744.0;   // 1.5 x 2^52: adding it rounds to an integer
        const double shifted = y * 1.4426950408889634 + shifter;
        const double n = shifted - shifter;
        const double r = y - n * 0.6931471805599453;
        const double er = 1.0 + r * (1.0 + r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0
                        + r * (1.0 / 720.0 + r * (1.0 / 5040.0 + r * (1.0 / 40320.0 + r * (1.0 / 362880.0
                        + r * (1.0 / 3628800.0))))))))));
        std::int64_t bits;
        std::memcpy (&bits, &shifted, sizeof (bits));
        bits = (bits + 1023) << 52;                        // the low bits of `shifted` hold n
        double scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        const double e = er * scale;
        const double magnitude = (e - 1.0) / (e + 1.0);

        return static_cast<float> (ax < 0.0625 ? series : std::copysign (magnitude, x));
    }
}
