#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The templates below also take float lanes, which pass by value only
// between inlined helpers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace dsp
{
    // The shifter of expNonNegative: adding 1.5 x 2^23 rounds to an integer.
    constexpr float expShifter = 12582912.0f;

    // exp (y) for 0 <= y <= 40 in float: y = n ln 2 + r with a two-part ln 2,
    // a degree-7 polynomial for exp (r), and 2^n put straight into the exponent.
    // The part before 2^n, for a float or float lanes (T): the same
    // operations either way. shifted is y x log2 (e) + expShifter, whose low
    // bits hold n.
    template <typename T>
    [[gnu::always_inline]] inline T expMantissa (T y, T shifted) noexcept
    {
        const T n = shifted - expShifter;
        T r = y - n * 0.693359375f;
        r = r - n * -2.12194440e-4f;
        const T r2 = r * r;
        T p = r * 1.9875691500e-4f + 1.3981999507e-3f;
        p = p * r + 8.3334519073e-3f;
        p = p * r + 4.1665795894e-2f;
        p = p * r + 1.6666665459e-1f;
        p = p * r + 5.0000001201e-1f;
        return p * r2 + r + 1.0f;
    }

    [[gnu::always_inline]] inline float expNonNegative (float y) noexcept
    {
        const float shifted = y * 1.44269504088896341f + expShifter;
        const float p = expMantissa (y, shifted);

        // The low bits of `shifted` hold n; the high bits shift out (unsigned,
        // so that is defined).
        std::uint32_t bits;
        std::memcpy (&bits, &shifted, sizeof (bits));
        bits = (bits + 127u) << 23;
        float scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        return p * scale;
    }

    // Where the arguments of a stretch of tanh calls lie: some below 0.625
    // in magnitude and some not (any), all below, or none below (NaN counts
    // as not below). Knowing it, tanhIn leaves out the part that tanh would
    // compute and then not select.
    enum class TanhRange { any, below, notBelow };

    template <TanhRange Range>
    using TanhRangeTag = std::integral_constant<TanhRange, Range>;

    // Hyperbolic tangent of a float without branches or library calls, so
    // that loops over it vectorise: an odd polynomial below 0.625, and
    // 1 - 2 / (exp (2|x|) + 1) above. Checked over every float: never more
    // than 2 ulp from the standard library's float tanh.
    // The odd polynomial, for |x| below 0.625.
    template <typename T>     // a float or float lanes
    [[gnu::always_inline]] inline T tanhSeries (T x) noexcept
    {
        const T z = x * x;
        return ((((-5.70498872745e-3f * z + 2.06390887954e-2f) * z - 5.37397155531e-2f) * z
                 + 1.33314422036e-1f) * z - 3.33332819422e-1f) * z * x + x;
    }

    // The magnitude from the exponential, for ax = |x| from 0.625 up.
    [[gnu::always_inline]] inline float tanhMagnitude (float ax) noexcept
    {
        const float y = std::min (2.0f * ax, 40.0f);        // NaN stays NaN
        return 1.0f - 2.0f / (expNonNegative (y) + 1.0f);
    }

    template <TanhRange Range>
    [[gnu::always_inline]] inline float tanhIn (float x) noexcept
    {
        if constexpr (Range == TanhRange::below)
            return std::copysign (tanhSeries (x), x);
        else if constexpr (Range == TanhRange::notBelow)
            return std::copysign (tanhMagnitude (std::fabs (x)), x);
        else
        {
            const float ax = std::fabs (x);
            return std::copysign (ax < 0.625f ? tanhSeries (x) : tanhMagnitude (ax), x);   // keeps -0 as -0
        }
    }

    [[gnu::always_inline]] inline float tanh (float x) noexcept    { return tanhIn<TanhRange::any> (x); }

    // Calls body with the TanhRangeTag of the arguments values[i] x scale,
    // i below n (the product as the caller computes it).
    template <typename Body>
    [[gnu::always_inline]] inline void withTanhRange (const float* values, float scale, int n, Body&& body) noexcept
    {
        int below = 0, notBelow = 0;
        for (int i = 0; i < n; ++i)
        {
            const bool small = std::fabs (values[i] * scale) < 0.625f;
            below |= small ? 1 : 0;
            notBelow |= small ? 0 : 1;
        }

        if (notBelow == 0)
            body (TanhRangeTag<TanhRange::below> {});
        else if (below == 0)
            body (TanhRangeTag<TanhRange::notBelow> {});
        else
            body (TanhRangeTag<TanhRange::any> {});
    }
}
#pragma GCC diagnostic pop
