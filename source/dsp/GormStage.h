#pragma once

#include "DspMath.h"

#include <juce_dsp/juce_dsp.h>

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

    inline float process (const Frame& f, float y, float& weightLow, float coefficient,
                          juce::dsp::IIR::Filter<float>& weightBand) noexcept
    {
        const float s = dsp::onePole (weightLow, y, coefficient);
        const float b = weightBand.processSample (y);
        const float sat = std::tanh (s * 3.0f);
        return (sat * f.lowWeight - f.bandWeight * b) * f.m + y;
    }
}
