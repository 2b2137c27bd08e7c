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
};
