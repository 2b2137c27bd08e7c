#pragma once

#include <algorithm>
#include <cmath>

#include "Biquad.h"
#include "FastTanh.h"
#include "LaneMath.h"

// "air": a saturated 5200 Hz high-pass and a 3300 Hz presence band mixed in,
// the direct signal lowered slightly.
namespace LumoStage
{
    struct Frame
    {
        float highWeight, directWeight, presenceWeight;
    };

    inline Frame frame (float a) noexcept
    {
        const float excess = std::max (a - 0.3f, 0.0f);
        return { (a * 0.33f + 0.96f - excess * 0.48f) * a,
                 1.0f - std::min (a * 8.0f, 1.0f) * 0.08f,
                 a * 0.43f - excess * 0.31f };
    }

   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wpsabi"   // lanes pass by value only between inlined helpers
    // y mixed with the high-pass output h and the presence band output p, for
    // LaneMath::Scalar (one sample) or the lanes of a LaneMath::Math, each
    // lane as one sample.
    template <typename M, dsp::TanhRange Range = dsp::TanhRange::any>
    [[gnu::always_inline]] inline typename M::Lanes mixLanes (const Frame& f, typename M::Lanes y, typename M::Lanes h,
                                                             typename M::Lanes p) noexcept
    {
        return M::template tanh<Range> (h * 1.4f) * f.highWeight + f.directWeight * y + f.presenceWeight * p;
    }
   #pragma GCC diagnostic pop

    // y mixed with the high-pass output h and the presence band output p.
    template <dsp::TanhRange Range = dsp::TanhRange::any>
    [[gnu::always_inline]] inline float mix (const Frame& f, float y, float h, float p) noexcept
    {
        return mixLanes<LaneMath::Scalar, Range> (f, y, h, p);
    }

    inline float process (const Frame& f, float y,
                          Biquad& airHigh, Biquad& airPresence) noexcept
    {
        const float h = airHigh.process (y);
        const float p = airPresence.process (y);
        return mix (f, y, h, p);
    }
}
