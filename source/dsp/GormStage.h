#pragma once

#include "Biquad.h"
#include "DspMath.h"
#include "FastTanh.h"
#include "LaneMath.h"

// "weight": a saturated 135 Hz low end mixed in, a 410 Hz band taken out.
namespace GormStage
{
    struct Frame
    {
        float m, lowWeight, bandWeight;
    };

    inline Frame frame (float m) noexcept
    {
        return { m, m * 0.11f + 0.37f, 0.6f - m * 0.1f };
    }

   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wpsabi"   // lanes pass by value only between inlined helpers
    // y mixed with the updated low-pass value s and the band output b, for
    // LaneMath::Scalar (one sample) or the lanes of a LaneMath::Math, each
    // lane as one sample.
    template <typename M, dsp::TanhRange Range = dsp::TanhRange::any>
    [[gnu::always_inline]] inline typename M::Lanes mixLanes (const Frame& f, typename M::Lanes y, typename M::Lanes s,
                                                             typename M::Lanes b) noexcept
    {
        const auto sat = M::template tanh<Range> (s * 3.0f);
        return (sat * f.lowWeight - f.bandWeight * b) * f.m + y;
    }
   #pragma GCC diagnostic pop

    // y mixed with the updated low-pass value s and the band output b.
    template <dsp::TanhRange Range = dsp::TanhRange::any>
    [[gnu::always_inline]] inline float mix (const Frame& f, float y, float s, float b) noexcept
    {
        return mixLanes<LaneMath::Scalar, Range> (f, y, s, b);
    }

    inline float process (const Frame& f, float y, float& weightLow, float coefficient,
                          Biquad& weightBand) noexcept
    {
        const float s = dsp::onePole (weightLow, y, coefficient);
        const float b = weightBand.process (y);
        return mix (f, y, s, b);
    }
}
