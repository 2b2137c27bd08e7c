#pragma once

#include "SectionTable.h"
#include "Torvane.h"

#include <cmath>

// Small helpers shared by the processor tests.
namespace shelltest
{
    inline constexpr int editions[] = { -1, 0, 1, 2, 3, 4 };

    // Sets a parameter by its plain value, as a host or the editor would.
    inline void set (Torvane& processor, const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Every section of the edition at full amount; in the full edition also
    // the input at +24 dB and the limiter switched as asked.
    inline void driveHard (Torvane& processor, bool limiterOn)
    {
        for (const auto& row : sectionTable)
            if (processor.parameters.getParameter (row.knobId) != nullptr)
                set (processor, row.knobId, 1.0f);

        if (isFullEdition (processor.editionIndex))
        {
            set (processor, ParameterIds::inputGain, 24.0f);
            set (processor, ParameterIds::limiterEnabled, limiterOn ? 1.0f : 0.0f);
        }
    }

    // A sine of the given peak into every channel, continuing from `phase`.
    inline void fillSine (juce::AudioBuffer<float>& buffer, float peak, double& phase, double step = 0.05)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, phase += step)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, peak * (float) std::sin (phase));
    }

    inline bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;
        return true;
    }
}
