#pragma once

#include "DisplaySmoothing.h"
#include "VelmarEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The illuminated push switches of the limiter panel: switch 0 turns the
// limiter on and off ("limiter_enabled"), switch 1 the true-peak stage
// ("limiter_true_peak"). A toggle button that paints itself: dark bezel, a
// cap that sinks when pressed, an amber lamp and the word ON or OFF.
class VelmarEditor::LimiterSwitch : public juce::ToggleButton
{
public:
    static constexpr int enableSwitch = 0;
    static constexpr int truePeakSwitch = 1;

    LimiterSwitch();
    ~LimiterSwitch() override;

    // Sets the switch up as switch index, makes it a visible child of editor,
    // stores its new button attachment in buttonAttachment, and starts
    // onAmount (and, for the enable switch, the look's limiterAmount) at the
    // attached state.
    void setupSwitch (juce::AudioProcessorValueTreeState& state, int index, MetalLook& look,
                      juce::Component& editor,
                      std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& buttonAttachment);

    // The limiter's enable switch.
    void setupSwitch (juce::AudioProcessorValueTreeState& state, MetalLook& look, juce::Component& editor,
                      std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& buttonAttachment)
    {
        setupSwitch (state, enableSwitch, look, editor, buttonAttachment);
    }

    // One display tick: onAmount follows the toggle state (75 ms) and, for
    // the enable switch, is copied into the look's limiterAmount when it
    // moved; pressAmount follows
    // whether the button is held (35 ms) and the switch repaints when it
    // moved. Returns whether onAmount moved (the editor then repaints the
    // limiter panel).
    bool advanceDisplay (const DisplayCoefficients&, MetalLook& look);

    void clicked() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    float onAmount = 0.0f;
    float pressAmount = 0.0f;
    int switchIndex = enableSwitch;     // which of the two, set by setupSwitch

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterSwitch)
};
