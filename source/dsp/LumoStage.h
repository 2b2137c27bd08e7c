#pragma once

#include <algorithm>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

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

    inline float process (const Frame& f, float y,
                          juce::dsp::IIR::Filter<float>& airHigh,
                          juce::dsp::IIR::Filter<float>& airPresence) noexcept
    {
        const float h = airHigh.processSample (y);
        const float p = airPresence.processSample (y);
        return std::tanh (h * 1.4f) * f.highWeight + f.directWeight * y + f.presenceWeight * p;
    }
}
