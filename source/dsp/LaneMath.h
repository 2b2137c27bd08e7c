#pragma once

#include "DspMath.h"
#include "FastTanh.h"

#include <cstdint>
#include <cstring>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

// Float arithmetic on four or eight samples side by side, for the stages'
// shaping: every lane computes exactly the float operations, in the same
// order, of the scalar helpers it stands for (dsp::clampUpper, dsp::tanh and
// the rest), so a lane gives the bits of the scalar code for every input, -0
// and NaN included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"   // lanes pass by value only between inlined helpers
namespace LaneMath
{
    // The lane types of N floats (outside the template that uses them: GCC
    // drops vector_size on a typedef whose size depends on the parameter of
    // the template whose member functions use it).
    template <int N>
    struct Types
    {
        typedef float Lanes __attribute__ ((vector_size (N * sizeof (float))));
        typedef std::int32_t Mask __attribute__ ((vector_size (N * sizeof (float))));
    };

    // One sample with the interface of Math below, so that a stage's shaping
    // written once serves both: the scalar helpers themselves.
    struct Scalar
    {
        using Lanes = float;
        static float magnitude (float x) noexcept     { return std::abs (x); }
        static float atLeastZero (float x) noexcept   { return std::max (x, 0.0f); }
        static float clamp01 (float x) noexcept       { return dsp::clamp01 (x); }

        template <dsp::TanhRange Range = dsp::TanhRange::any>
        [[gnu::always_inline]] static float tanh (float x) noexcept    { return dsp::tanhIn<Range> (x); }
    };

    // N samples side by side: 8 where the code is built for AVX2, 4 for
    // plain x86-64 (whose registers hold four floats). Every lane computes
    // alone, so the width changes no value. Avx: the lanes are built only into
    // functions with the avx2 target (the signal core's AVX2 version), so
    // that AVX's own instructions may stand for the selects.
    template <int N, bool Avx = false>
    struct Math
    {
        static_assert (N == 4 || N == 8);
        static_assert (N == 8 || ! Avx);
        static constexpr int width = N;
        using Lanes = typename Types<N>::Lanes;
        using Mask = typename Types<N>::Mask;

        [[gnu::always_inline]] static Lanes splat (float v) noexcept    { return Lanes {} + v; }

        [[gnu::always_inline]] static Lanes load (const float* p) noexcept
        {
            Lanes v;
            std::memcpy (&v, p, sizeof v);
            return v;
        }

        [[gnu::always_inline]] static void store (float* p, Lanes v) noexcept    { std::memcpy (p, &v, sizeof v); }

        // Whether any lane of a comparison's mask is set.
        [[gnu::always_inline]] static bool any (Mask m) noexcept
        {
           #if defined (__GNUC__) && ! defined (__clang__)
            if constexpr (Avx)
                return __builtin_ia32_movmskps256 ((Lanes) m) != 0;
           #endif
            typedef std::int32_t Four __attribute__ ((vector_size (16)));
            Four both;
            if constexpr (N == 8)
                both = __builtin_shufflevector (m, m, 0, 1, 2, 3) | __builtin_shufflevector (m, m, 4, 5, 6, 7);
            else
                both = m;
           #if defined (__SSE__)
            return _mm_movemask_ps ((__m128) both) != 0;
           #else
            return (both[0] | both[1] | both[2] | both[3]) != 0;
           #endif
        }

        // Whether every lane of a comparison's mask is set.
        [[gnu::always_inline]] static bool all (Mask m) noexcept    { return ! any (~m); }

        // std::abs: the sign bit cleared.
        [[gnu::always_inline]] static Lanes magnitude (Lanes x) noexcept    { return (Lanes) ((Mask) x & 0x7fffffff); }

        // std::copysign (v, x): the magnitude of v with the sign of x.
        [[gnu::always_inline]] static Lanes copySign (Lanes v, Lanes x) noexcept
        {
            return (Lanes) (((Mask) v & 0x7fffffff) | ((Mask) x & (std::int32_t) 0x80000000u));
        }

        // a < b ? a : b and a > b ? a : b, lane by lane. SSE's and AVX's min
        // and max are exactly these selects (the second operand where the
        // comparison fails: equal values, -0 and NaN included); GCC writes
        // the four-lane selects as three mask operations instead, and the
        // eight-lane ones as a comparison and a blend, a longer way through
        // every clamp. Clang finds min and max in the selects itself (and
        // would refuse AVX's builtins outside an AVX function); eight lanes
        // outside the AVX2 version keep the selects.
        [[gnu::always_inline]] static Lanes smallerOf (Lanes a, Lanes b) noexcept
        {
           #if defined (__SSE__)
            if constexpr (N == 4)
                return (Lanes) _mm_min_ps ((__m128) a, (__m128) b);
           #endif
           #if defined (__GNUC__) && ! defined (__clang__)
            if constexpr (Avx)
                return __builtin_ia32_minps256 (a, b);
           #endif
            return a < b ? a : b;
        }
        [[gnu::always_inline]] static Lanes largerOf (Lanes a, Lanes b) noexcept
        {
           #if defined (__SSE__)
            if constexpr (N == 4)
                return (Lanes) _mm_max_ps ((__m128) a, (__m128) b);
           #endif
           #if defined (__GNUC__) && ! defined (__clang__)
            if constexpr (Avx)
                return __builtin_ia32_maxps256 (a, b);
           #endif
            return a > b ? a : b;
        }

        // The scalar helpers' selects, lane by lane (the same result for every
        // input, -0 and NaN included).
        [[gnu::always_inline]] static Lanes clampUpper (Lanes x, float hi) noexcept    // dsp::clampUpper
        {
            // hi < x ? hi : x, then 0 > smaller ? 0 : smaller
            return largerOf (splat (0.0f), smallerOf (splat (hi), x));
        }
        [[gnu::always_inline]] static Lanes clamp01 (Lanes x) noexcept    { return clampUpper (x, 1.0f); }
        [[gnu::always_inline]] static Lanes atLeastZero (Lanes x) noexcept             // std::max (x, 0)
        {
            return largerOf (splat (0.0f), x);    // x < 0 ? 0 : x
        }
        [[gnu::always_inline]] static Lanes atMost (Lanes x, float hi) noexcept        // std::min (x, hi)
        {
            return smallerOf (splat (hi), x);     // hi < x ? hi : x
        }

        // dsp::expNonNegative, lane by lane.
        [[gnu::always_inline]] static Lanes expNonNegative (Lanes y) noexcept
        {
            typedef std::uint32_t Bits __attribute__ ((vector_size (N * sizeof (float))));
            const Lanes shifted = y * 1.44269504088896341f + dsp::expShifter;
            const Lanes p = dsp::expMantissa (y, shifted);
            const Bits bits = ((Bits) shifted + 127u) << 23;
            return p * (Lanes) bits;
        }

        // dsp::tanhSeries and dsp::tanhMagnitude, lane by lane.
        [[gnu::always_inline]] static Lanes tanhSeries (Lanes x) noexcept    { return dsp::tanhSeries (x); }

        [[gnu::always_inline]] static Lanes tanhMagnitude (Lanes ax) noexcept
        {
            const Lanes y = atMost (2.0f * ax, 40.0f);        // NaN stays NaN
            return 1.0f - 2.0f / (expNonNegative (y) + 1.0f);
        }

        // dsp::tanhIn, lane by lane, for arguments in Range. Where every lane
        // lies below 0.625 (or none does), the part that no lane selects is
        // left out.
        template <dsp::TanhRange Range = dsp::TanhRange::any>
        [[gnu::always_inline]] static Lanes tanh (Lanes x) noexcept
        {
            const Lanes ax = magnitude (x);
            if constexpr (Range == dsp::TanhRange::below)
                return copySign (tanhSeries (x), x);
            else if constexpr (Range == dsp::TanhRange::notBelow)
                return copySign (tanhMagnitude (ax), x);
            const Mask small = ax < 0.625f;
            Lanes t;
            if (all (small))
                t = tanhSeries (x);
            else if (! any (small))
                t = tanhMagnitude (ax);
            else
                t = small ? tanhSeries (x) : tanhMagnitude (ax);
            return copySign (t, x);
        }
    };
}
#pragma GCC diagnostic pop
