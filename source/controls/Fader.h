#pragma once

#include "DisplaySmoothing.h"
#include "VelmarEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A vertical limiter fader: fader 0 sets "limiter_threshold", fader 1
// "limiter_release", fader 2 "limiter_ceiling". The framework slider does all
// the handling; the fader only keeps a smoothed copy of its value, at which
// MetalLook draws the cap.
class VelmarEditor::Fader : public juce::Slider
{
public:
    static constexpr int thresholdFader = 0;
    static constexpr int releaseFader = 1;
    static constexpr int ceilingFader = 2;
    static constexpr int numFaders = 3;

    Fader();
    ~Fader() override;

    // Sets the fader up as fader index, makes it a visible child of
    // editor and stores its new slider attachment in sliderAttachment.
    void setupFader (juce::AudioProcessorValueTreeState& state, int index, MetalLook& look,
                     juce::Component& editor,
                     std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& sliderAttachment);

    // One display tick (coefficient c35): moves displayValue toward the
    // slider value and repaints when it moved. Returns whether it moved.
    bool advanceDisplay (const DisplayCoefficients&);

    float displayValue = 0.0f;
    int faderIndex = thresholdFader;    // which of the three, set by setupFader

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};
