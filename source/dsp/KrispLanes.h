#pragma once

#include "KrispStage.h"
#include "LaneMath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Krisp's shaping of four or eight samples of one channel side by side, at one
// amount:
// every lane gives exactly the bits of KrispStage::shape. Most terms of the
// shaping open only over a part of the input level's range (or of the boost's
// range), and where a term is provably exactly 0 (or a ramp exactly 0 or 1)
// in all lanes, its divisions and products are left out; every such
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
    // How one of the level average's ramps stands over a stretch of samples
    // (a run): exactly 0 throughout, exactly 1 throughout, or possibly
    // sloped somewhere.
    enum class Stretch : unsigned char { zero, one, sloped };

    // From the lowest and highest level average of the stretch: the ramp's
    // distance x moves monotonically with U (so does its float subtraction),
    // x <= 0 everywhere gives +0 (x is never -0: U is not, the edge is not 0),
    // and x >= width everywhere gives quotients of at least 1.
    inline Stretch stretchOf (const KrispStage::LevelRamp& r, float low, float high) noexcept
    {
        const float farthest = r.falling ? r.edge - low : high - r.edge;
        const float nearest = r.falling ? r.edge - high : low - r.edge;
        return farthest <= 0.0f ? Stretch::zero : nearest >= r.width ? Stretch::one : Stretch::sloped;
    }

    struct LevelStretch
    {
        Stretch W, Y, X;
    };

    // A level ramp for one sample: KrispStage::LevelRamp where the stretch
    // does not fix it.
    inline float ramp (const KrispStage::LevelRamp& r, Stretch stretch, float U) noexcept
    {
        return stretch == Stretch::zero ? 0.0f : stretch == Stretch::one ? 1.0f : r (U);
    }

    // N samples side by side (see LaneMath::Math).
    template <int N, bool Avx = false>
    struct Shaping : LaneMath::Math<N, Avx>
    {
        using Math = LaneMath::Math<N, Avx>;
        using typename Math::Lanes;
        using typename Math::Mask;
        using Math::width;
        using Math::splat;
        using Math::load;
        using Math::any;
        using Math::magnitude;
        using Math::smallerOf;
        using Math::largerOf;
        using Math::clampUpper;
        using Math::clamp01;
        using Math::atLeastZero;
        using Math::atMost;

        // The stretch of the n (at least 1) level averages at U.
        [[gnu::always_inline]] static LevelStretch levelStretch (const float* U, int n) noexcept
        {
            float lowest = U[0], highest = U[0];
            int i = 0;
            if (n >= width)
            {
                Lanes low = load (U), high = low;
                for (i = width; i + width <= n; i += width)
                {
                    const Lanes u = load (U + i);
                    low = smallerOf (u, low);      // u < low ? u : low
                    high = largerOf (u, high);     // high < u ? u : high
                }
                for (int k = 0; k < width; ++k)
                {
                    lowest = std::min (lowest, low[k]);
                    highest = std::max (highest, high[k]);
                }
            }
            for (; i < n; ++i)
            {
                lowest = std::min (lowest, U[i]);
                highest = std::max (highest, U[i]);
            }
            return { stretchOf (KrispStage::rampW, lowest, highest), stretchOf (KrispStage::rampY, lowest, highest),
                     stretchOf (KrispStage::rampX, lowest, highest) };
        }

        [[gnu::always_inline]] static Lanes ramp (const KrispStage::LevelRamp& r, Stretch stretch, Lanes U) noexcept
        {
            if (stretch == Stretch::zero)
                return splat (0.0f);
            if (stretch == Stretch::one)
                return splat (1.0f);
            return clamp01 ((r.falling ? r.edge - U : U - r.edge) / r.width);
        }

        // The terms that may open anywhere in a stretch at one frame: the
        // band term (its weight quiet x Y), the knee and the sustain term
        // (its weight sustain x X). Where one cannot, it is +-0 throughout.
        struct Openings
        {
            bool band, knee, sustain;
        };

        [[gnu::always_inline]] static Openings openings (const KrispStage::Frame& f, const LevelStretch& level) noexcept
        {
            return { f.quiet != 0.0f && level.Y != Stretch::zero, f.knee != 0.0f,
                     f.sustain != 0.0f && level.X != Stretch::zero };
        }

        // KrispStage::shape for N samples: y the running samples, d the
        // input-gained ones, fast and slow the updated envelopes, U the level
        // average before its update, within the stretch level.
        [[gnu::always_inline]] static Lanes shape (const KrispStage::Frame& f, Lanes y, Lanes d, Lanes fast, Lanes slow,
                                                   Lanes U, const LevelStretch& level) noexcept
        {
            return shape (f, y, d, fast, slow, U, level, openings (f, level));
        }

        // The same with the openings of the frame and the stretch worked
        // out once for the stretch.
        [[gnu::always_inline]] static Lanes shape (const KrispStage::Frame& f, Lanes y, Lanes d, Lanes fast, Lanes slow,
                                                   Lanes U, const LevelStretch& level, const Openings open) noexcept
        {
            // Where the fast envelope is nowhere above the slow one, every
            // quotient is at most 0 and T is +-0 in every lane: the division is
            // left out. Then spike is +0, core is ((1 - j) x +-0 + 0.016) x p + +0,
            // which is 0.016 x p (positive), and D is +-0 (below), so the
            // third term changes nothing either.
            const Lanes rise = fast - slow;
            const bool rising = any (rise > splat (0.0f));
            Lanes T = splat (0.0f);
            Lanes core = splat (0.016f * f.p);
            if (rising)
            {
                T = clampUpper (rise / (slow + 0.04f), 1.2f);
                const Lanes over = atLeastZero (T - 0.65f);
                const Lanes spike = f.cubeHigh * over * over;

                // The first two terms of core are at least +0 (T is, as the envelopes
                // are), and so is core: adding a +-0 third term gives the same bits.
                core = ((1.0f - f.j) * (T * 1.65f) + 0.016f) * f.p + f.Z * spike;
            }
            const Lanes q = magnitude (d);

            // From here on the terms of the input level q and of the level
            // average U. The ramps of q are divided out whenever a lane may be
            // open; their openings move with the signal too fast for a further
            // branch to pay.
            const Lanes fromAa = q - 0.32f;
            const Lanes fromR = q - 0.42f;

            // R (and Qq, which opens later) is +0 in every lane at or below 0.42:
            // D is then +-0 (finite factors), and so is the third term. So it is
            // where T is +-0 in every lane (D's last factor is then +-0).
            const bool aboveR = any (fromR > splat (0.0f));
            if (rising && aboveR)
            {
                const Lanes R = clamp01 (fromR / 0.1f);
                const Lanes Qq = clamp01 ((q - 0.435f) / 0.055f);
                const Lanes W = ramp (KrispStage::rampW, level.W, U);
                const Lanes D = (1.0f - f.dip * Qq * W) * (f.cubeLow * R * atMost (T + T, 1.0f));
                core = core + ((1.0f - W) * f.j + f.Z) * D;
            }

            // The band term is +-0 in a lane where quiet x Y is +0 or either of
            // its ramps is (all factors finite); B is then core.
            Lanes B = core;
            const Lanes fromLow = q - 0.3f;
            const Lanes belowHigh = 0.48f - q;
            if (open.band && any ((fromLow > splat (0.0f)) & (belowHigh > splat (0.0f))))
                B = f.quiet * ramp (KrispStage::rampY, level.Y, U) * (clamp01 (belowHigh / 0.045f) * clamp01 (fromLow / 0.1f)) + core;

            // soft is +0 where e is (B at most 0.55), and wherever the knee is 0:
            // (B + 1) - +0 is B + 1.
            Lanes boosted = B + 1.0f;
            const Lanes excess = B - 0.55f;
            if (open.knee && any (excess > splat (0.0f)))
            {
                const Lanes e = atLeastZero (excess);
                const Lanes soft = (e / (e + 0.24f)) * (f.knee * e);
                boosted = boosted - soft;
            }

            // The sustain term is +-0 where aa or X is 0 or the frame's sustain
            // weight is; added to a factor of at least 1 it changes nothing.
            // (aa opens above 0.32, so wherever R may be open.)
            Lanes factor = boosted;
            if (open.sustain && (aboveR || any (fromAa > splat (0.0f))))
                factor = f.sustain * ramp (KrispStage::rampX, level.X, U) * clamp01 (fromAa / 0.12f) + boosted;

            return y * factor;
        }
    };
}
#pragma GCC diagnostic pop
