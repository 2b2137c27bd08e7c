#pragma once

#include "KrispStage.h"

#include <cstdint>
#include <cstring>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

// Krisp's shaping of eight samples of one channel side by side, at one amount:
// every lane gives exactly the bits of KrispStage::shape. Most terms of the
// shaping open only over a part of the input level's range (or of the boost's
// range), and where a term is provably exactly 0 (or a ramp exactly 0 or 1)
// in all eight lanes, its divisions and products are left out; every such
// place says why the bits stay the same.
//
// The skips rely on what the chain guarantees: the samples, the envelopes and
// the level average are finite (the bounded input keeps them so), and the
// envelopes and the level average are never -0 (a one-pole from +0 towards
// magnitudes). The frame's values are finite and at least +0.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"   // lanes pass by value only between inlined helpers
namespace KrispLanes
{
    constexpr int width = 8;

    typedef float Lanes __attribute__ ((vector_size (width * sizeof (float))));
    typedef std::int32_t Mask __attribute__ ((vector_size (width * sizeof (float))));

    [[gnu::always_inline]] inline Lanes splat (float v) noexcept    { return Lanes {} + v; }

    [[gnu::always_inline]] inline Lanes load (const float* p) noexcept
    {
        Lanes v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    [[gnu::always_inline]] inline void store (float* p, Lanes v) noexcept    { std::memcpy (p, &v, sizeof v); }

    // Whether any lane of a comparison's mask is set.
    [[gnu::always_inline]] inline bool any (Mask m) noexcept
    {
        typedef std::int32_t Half __attribute__ ((vector_size (16)));
        const Half both = __builtin_shufflevector (m, m, 0, 1, 2, 3) | __builtin_shufflevector (m, m, 4, 5, 6, 7);
       #if defined (__SSE__)
        return _mm_movemask_ps ((__m128) both) != 0;
       #else
        return (both[0] | both[1] | both[2] | both[3]) != 0;
       #endif
    }

    // std::abs: the sign bit cleared.
    [[gnu::always_inline]] inline Lanes magnitude (Lanes x) noexcept    { return (Lanes) ((Mask) x & 0x7fffffff); }

    // The scalar helpers' selects, lane by lane (the same result for every
    // input, -0 and NaN included).
    [[gnu::always_inline]] inline Lanes clampUpper (Lanes x, float hi) noexcept    // dsp::clampUpper
    {
        const Lanes smaller = splat (hi) < x ? splat (hi) : x;
        return splat (0.0f) > smaller ? splat (0.0f) : smaller;
    }
    [[gnu::always_inline]] inline Lanes clamp01 (Lanes x) noexcept    { return clampUpper (x, 1.0f); }
    [[gnu::always_inline]] inline Lanes atLeastZero (Lanes x) noexcept             // std::max (x, 0)
    {
        return x < splat (0.0f) ? splat (0.0f) : x;
    }
    [[gnu::always_inline]] inline Lanes atMost (Lanes x, float hi) noexcept        // std::min (x, hi)
    {
        return splat (hi) < x ? splat (hi) : x;
    }

    // clamp01 (x / w) for 0 < w <= 1. Where no lane lies strictly inside
    // (0, w) the division is left out: x >= w gives a quotient of at least 1
    // (so 1); x < 0 one below 0 (w <= 1 keeps it from rounding to -0), so 0;
    // and +-0 / w is +-0, which the clamp passes on. A NaN lane counts as
    // inside.
    [[gnu::always_inline]] inline Lanes ramp (Lanes x, float w) noexcept
    {
        const Mask flat = (x <= splat (0.0f)) | (x >= splat (w));
        if (any (~flat))
            return clampUpper (x / w, 1.0f);
        return x >= splat (w) ? splat (1.0f) : splat (0.0f) > x ? splat (0.0f) : x;
    }

    [[gnu::always_inline]] inline Lanes ramp (const KrispStage::LevelRamp& r, Lanes U) noexcept
    {
        return ramp (r.falling ? r.edge - U : U - r.edge, r.width);   // r (U), lane by lane
    }

    // KrispStage::shape for eight samples: y the running samples, d the
    // input-gained ones, fast and slow the updated envelopes, U the level
    // average before its update.
    [[gnu::always_inline]] inline Lanes shape (const KrispStage::Frame& f, Lanes y, Lanes d, Lanes fast, Lanes slow,
                                               Lanes U) noexcept
    {
        const Lanes T = clampUpper ((fast - slow) / (slow + 0.04f), 1.2f);
        const Lanes over = atLeastZero (T - 0.65f);
        const Lanes spike = f.cubeHigh * over * over;
        const Lanes q = magnitude (d);

        // The first two terms of core are at least +0 (T is, as the envelopes
        // are), and so is core: adding a +-0 third term gives the same bits.
        Lanes core = ((1.0f - f.j) * (T * 1.65f) + 0.016f) * f.p + f.Z * spike;

        // From here on the terms of the input level q and of the level
        // average U. The ramps of q are divided out whenever a lane may be
        // open; their openings move with the signal too fast for a further
        // branch to pay.
        const Lanes fromAa = q - 0.32f;
        const Lanes fromR = q - 0.42f;

        // R (and Qq, which opens later) is +0 in every lane at or below 0.42:
        // D is then +-0 (finite factors), and so is the third term.
        if (any (fromR > splat (0.0f)))
        {
            const Lanes R = clamp01 (fromR / 0.1f);
            const Lanes Qq = clamp01 ((q - 0.435f) / 0.055f);
            const Lanes W = ramp (KrispStage::rampW, U);
            const Lanes D = (1.0f - f.S * 0.78f * Qq * W) * (f.cubeLow * R * atMost (T + T, 1.0f));
            core = core + ((1.0f - W) * f.j + f.Z) * D;
        }

        // The band term is +-0 in a lane where quiet x Y is +0 or either of
        // its ramps is (all factors finite); B is then core.
        Lanes B = core;
        if (f.quiet != 0.0f)
        {
            const Lanes Y = ramp (KrispStage::rampY, U);
            const Lanes fromLow = q - 0.3f;
            const Lanes belowHigh = 0.48f - q;
            if (any (Y != splat (0.0f)) && any ((fromLow > splat (0.0f)) & (belowHigh > splat (0.0f))))
                B = f.quiet * Y * (clamp01 (belowHigh / 0.045f) * clamp01 (fromLow / 0.1f)) + core;
        }

        // soft is +0 where e is (B at most 0.55), and wherever the knee is 0:
        // (B + 1) - +0 is B + 1.
        Lanes boosted = B + 1.0f;
        const Lanes excess = B - 0.55f;
        if (f.knee != 0.0f && any (excess > splat (0.0f)))
        {
            const Lanes e = atLeastZero (excess);
            const Lanes soft = (e / (e + 0.24f)) * (f.knee * e);
            boosted = boosted - soft;
        }

        // The sustain term is +-0 where aa or X is 0 or the frame's sustain
        // weight is; added to a factor of at least 1 it changes nothing.
        Lanes factor = boosted;
        if (f.sustain != 0.0f)
        {
            const Lanes X = ramp (KrispStage::rampX, U);
            if (any (X != splat (0.0f)) && any (fromAa > splat (0.0f)))
                factor = f.sustain * X * clamp01 (fromAa / 0.12f) + boosted;
        }

        return y * factor;
    }
}
#pragma GCC diagnostic pop
