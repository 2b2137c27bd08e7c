#pragma once

#include "DspMath.h"
#include "LaneMath.h"

// "ignite": a level-dependent lift that thickens small samples, a
// high-frequency emphasis against a 4100 Hz low-pass of the stage input, a
// loudness lift for mid-level samples and an output trim above 0.4.
namespace MirethStage
{
    // Everything that depends on the amount t only, shared by the channels.
    struct Frame
    {
        float L, N, c, H;
        float drive;        // ((1 - 0.8 c) N 0.43 + 1.33) L (1 - 0.44 H)
        float emphasis;     // (0.58 N + 0.12) L
        float loudness;     // L 0.44 N
        float trim;
    };

    inline Frame frame (float t) noexcept
    {
        Frame f;
        f.L = t * std::sqrt (t);
        f.N = dsp::clamp01 ((t - 0.36f) / 0.14f);
        f.c = dsp::clamp01 ((t - 0.5f) * 4.0f);
        f.H = std::max (t - 0.4f, 0.0f);
        f.trim = dsp::decibelsToGain (-6.2f * f.H);
        f.drive = ((1.0f - 0.8f * f.c) * f.N * 0.43f + 1.33f) * f.L * (1.0f - 0.44f * f.H);
        f.emphasis = (0.58f * f.N + 0.12f) * f.L;
        f.loudness = f.L * 0.44f * f.N;
        return f;
    }

    // The sample y shaped against the updated low-pass value lp; M is
    // LaneMath::Scalar for one sample, or a LaneMath::Math for a set of lanes,
    // each lane as one sample.
   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wpsabi"   // lanes pass by value only between inlined helpers
    template <typename M>
    [[gnu::always_inline]] inline typename M::Lanes shapeLanes (const Frame& f, typename M::Lanes y, typename M::Lanes lp) noexcept
    {
        const auto w = M::atLeastZero (1.0f - M::magnitude (y));
        const auto v = f.drive * y * w * w + y;
        const auto P = M::clamp01 ((M::magnitude (v) - 0.27f) / 0.3f);
        const auto z = f.emphasis * (v - lp) + v;
        const auto gain = (f.loudness * P + 1.0f) * f.trim;
        return z * gain;
    }
   #pragma GCC diagnostic pop

    [[gnu::always_inline]] inline float shape (const Frame& f, float y, float lp) noexcept
    {
        return shapeLanes<LaneMath::Scalar> (f, y, lp);
    }

    // One sample of one channel; igniteLow is that channel's low-pass state,
    // which follows the stage input.
    inline float process (const Frame& f, float y, float& igniteLow, float coefficient) noexcept
    {
        return shape (f, y, dsp::onePole (igniteLow, y, coefficient));
    }
}
