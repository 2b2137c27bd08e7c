#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// A linear parameter glide: a new target is reached in a fixed number of
// steps. A target that is approximately the current one (within the smallest
// normal float, or float epsilon relative to the larger magnitude) leaves a
// running ramp alone.
class LinearRamp
{
public:
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTargetValue (float value) noexcept
    {
        if (approximatelyEqual (value, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        countdown = stepsToTarget;
        step = (target - current) / static_cast<float> (countdown);
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    float getCurrentValue() const noexcept  { return current; }
    float getTargetValue() const noexcept   { return target; }
    bool isSmoothing() const noexcept       { return countdown > 0; }
    int getRampLength() const noexcept      { return stepsToTarget; }

    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};
