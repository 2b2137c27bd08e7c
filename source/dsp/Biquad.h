#pragma once

#include <juce_dsp/juce_dsp.h>

// A second-order section that computes exactly what the framework's
// juce::dsp::IIR::Filter<float>::processSample computes for a second-order
// design (transposed direct form II, the same operations in the same order),
// with its coefficients and state held in plain members so that the signal
// core's loops keep them in registers.
struct Biquad
{
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float s0 = 0, s1 = 0;

    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& coefficients) noexcept
    {
        jassert (coefficients.getFilterOrder() == 2);
        const float* c = coefficients.getRawCoefficients();
        b0 = c[0]; b1 = c[1]; b2 = c[2]; a1 = c[3]; a2 = c[4];
    }

    void reset() noexcept   { s0 = s1 = 0.0f; }

    float process (float x) noexcept
    {
        const float out = (b0 * x) + s0;
        s0 = (b1 * x) - (a1 * out) + s1;
        s1 = (b2 * x) - (a2 * out);
        return out;
    }

    // process() for a design whose b1 is 0 (the framework's band-pass).
    float processZeroMiddle (float x) noexcept   { return stepZeroMiddle (*this, s0, s1, x); }

    // One step of process() on floats or float vectors, for coefficients
    // whose b1 is 0 in every lane. Then b1 x is a signed zero for every
    // finite x (NaN otherwise), and (b1 x - a1 out) + s1 gives the same bits
    // as (b1 x + s1) - a1 out: where a1 out is not zero both are s1 - a1 out
    // rounded once (or -a1 out exactly where s1 is a zero); where a1 out is
    // a zero both are s1, or a sum of three zeros, which is -0 only when all
    // three are, in any order. Where either is NaN, so is the other. The
    // second grouping adds s1 before a1 out is known, which takes one
    // addition off the recursion's chain.
    template <typename Coefficients, typename T>
    [[gnu::always_inline]] static T stepZeroMiddle (const Coefficients& c, T& s0, T& s1, T x) noexcept
    {
        const T out = (c.b0 * x) + s0;
        s0 = ((c.b1 * x) + s1) - (c.a1 * out);
        s1 = (c.b2 * x) - (c.a2 * out);
        return out;
    }
};
