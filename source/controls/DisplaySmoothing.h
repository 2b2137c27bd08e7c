#pragma once

#include <cmath>

// The display smoothing step the editor's timer applies to every animated
// value: move toward the target by a fixed fraction per tick and snap to it
// once close enough.

// Fraction of the remaining distance covered in one tick of dt seconds with
// time constant tau seconds.
inline float displayCoefficient (float dt, float tau) noexcept
{
    return 1.0f - std::exp (-dt / tau);
}

// Moves x toward target by the fraction c and snaps it onto the target once
// within 0.002. Returns whether x differed from the target before the step.
inline bool approachDisplayValue (float& x, float target, float c) noexcept
{
    if (x == target)
        return false;

    x = x + (target - x) * c;

    if (std::abs (target - x) < 0.002f)
        x = target;

    return true;
}

// The three per-tick coefficients the controls use (time constants 35, 45
// and 75 ms), computed once per tick from the elapsed time.
struct DisplayCoefficients
{
    float c35 = 0.0f;
    float c45 = 0.0f;
    float c75 = 0.0f;

    static DisplayCoefficients forInterval (float dt) noexcept
    {
        return { displayCoefficient (dt, 0.035f),
                 displayCoefficient (dt, 0.045f),
                 displayCoefficient (dt, 0.075f) };
    }
};
