#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Small float helpers shared by the stages. Every expression keeps the
// operand order of the signal formulas so results are reproducible.
namespace dsp
{
    // 0 below 0, else the smaller of x and hi (std::min (x, hi), as
    // hi < x ? hi : x). Written as the smaller of x and hi, then 0 where that
    // is below 0: the same value for every x (x below 0 gives a minimum below
    // 0; a NaN stays NaN and -0 stays -0 either way). In this form each
    // select tests the value it passes on, so the vectorised shaping passes
    // need fewer compare-and-blend steps (GCC still writes them as blends,
    // not as min and max instructions).
    inline float clampUpper (float x, float hi) noexcept
    {
        const float smaller = hi < x ? hi : x;
        return 0.0f > smaller ? 0.0f : smaller;
    }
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

    // The largest input magnitude the chain lets in (+48 dBFS): far above any
    // real signal, yet small enough that no filter, follower or oversampler
    // state can overflow whatever the gains and amounts.
    constexpr float inputLimit = 256.0f;

    // Whether boundedInput keeps x as it is (a NaN is not within).
    inline bool withinInputLimit (float x) noexcept    { return std::abs (x) <= inputLimit; }

    // Infinities and NaN become 0; finite samples are kept within inputLimit.
    // Written with comparisons of the magnitude only (a NaN fails both), so
    // that a loop over a block vectorises.
    inline float boundedInput (float x) noexcept
    {
        const float magnitude = std::abs (x);
        return withinInputLimit (x) ? x
             : magnitude <= std::numeric_limits<float>::max() ? std::copysign (inputLimit, x)
             : 0.0f;
    }

    // A filter's design frequency kept below 0.4 times the rate it runs at
    // (0.8 of its Nyquist frequency), where the bilinear designs stay stable
    // and well-behaved. Only rates far below any real host rate reach it.
    inline float designFrequency (float frequency, double rate) noexcept
    {
        return std::min (frequency, static_cast<float> (0.4 * rate));
    }

    // Nearest integer, halves to even (the default rounding mode).
    inline int roundHalfEven (double x) noexcept    { return static_cast<int> (std::nearbyint (x)); }
}
