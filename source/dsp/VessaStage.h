#pragma once

#include "FastTanh.h"

// "heat": a memoryless tanh saturator with make-up gain, cross-faded from
// the dry signal.
namespace VessaStage
{
    struct Frame
    {
        float drive, makeUp, rest;
    };

    inline Frame frame (float v) noexcept
    {
        return { v * 0.85f + 1.0f, (0.68f - v * 0.14f) * v + 1.0f, 1.0f - v };
    }

    // Driven and Plain: where the arguments of the two tanh lie (see dsp::tanhIn).
    template <dsp::TanhRange Driven = dsp::TanhRange::any, dsp::TanhRange Plain = dsp::TanhRange::any>
    [[gnu::always_inline]] inline float process (const Frame& f, float y) noexcept
    {
        return dsp::tanhIn<Driven> (f.drive * y) * f.makeUp / f.drive + (y - dsp::tanhIn<Plain> (y)) * f.rest;
    }

   #pragma GCC diagnostic push
   #pragma GCC diagnostic ignored "-Wpsabi"   // lanes pass by value only between inlined helpers
    // process for the lanes of M (a LaneMath::Math), each lane as one sample.
    template <typename M>
    [[gnu::always_inline]] inline typename M::Lanes processLanes (const Frame& f, typename M::Lanes y) noexcept
    {
        return M::tanh (f.drive * y) * f.makeUp / f.drive + (y - M::tanh (y)) * f.rest;
    }
   #pragma GCC diagnostic pop
}
