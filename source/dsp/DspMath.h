#pragma once

#include <algorithm>
#include <cmath>

// Small float helpers shared by the stages. Every expression keeps the
// operand order of the signal formulas so results are reproducible.
namespace dsp
{
    // 0 below 0, else the smaller of x and hi.
    inline float clampUpper (float x, float hi) noexcept    { return x < 0.0f ? 0.0f : std::min (x, hi); }
    inline float clamp01 (float x) noexcept                 { return clampUpper (x, 1.0f); }

    // A level in dB as a factor; -100 dB or less is silence.
    inline float decibelsToGain (float dB) noexcept
    {
        return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
    }

    // One-pole smoothing coefficient 1 - e^-x: the exponential in double,
    // rounded to float, the subtraction in float.
    inline float onePoleCoefficient (double x) noexcept
    {
        return 1.0f - static_cast<float> (std::exp (-x));
    }

    // state = state + (input - state) x coefficient; returns the new state.
    inline float onePole (float& state, float input, float coefficient) noexcept
    {
        state = state + (input - state) * coefficient;
        return state;
    }

    // Infinities and NaN become 0.
    inline float finiteOrZero (float x) noexcept    { return std::isfinite (x) ? x : 0.0f; }

    // Nearest integer, halves to even (the default rounding mode).
    inline int roundHalfEven (double x) noexcept    { return static_cast<int> (std::nearbyint (x)); }
}
