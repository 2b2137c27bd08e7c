#pragma once

#include "DisplaySmoothing.h"
#include "VelmarEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's rotary control. Dial index 0 and 1 are the input and output
// gain dials (plain rotary sliders reading in dB); 2 to 6 are the section
// dials of section-table rows 0 to 4, which adjust the section's amount on a
// drag and switch the section on or off on a click or Space.
class VelmarEditor::Dial : public juce::Slider
{
public:
    // What the owning editor lends a dial while setting it up.
    struct Host
    {
        juce::Component& editor;    // becomes the dial's parent, receives repaints
        MetalLook& look;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& sliderAttachment;
        std::unique_ptr<juce::ParameterAttachment>* enableAttachment = nullptr;  // section dials
        const juce::Rectangle<int>* plateRect = nullptr;                          // section dials
    };

    // Which display members moved in one display step.
    struct DisplayChanges
    {
        bool glow = false;
        bool proportion = false;
        bool enabled = false;
        bool value = false;
    };

    static constexpr int inputDial = 0;
    static constexpr int outputDial = 1;
    static constexpr int firstSectionDial = 2;
    static constexpr int numDials = 7;
    static constexpr int dragThreshold = 4;  // pixels before a press becomes a drag

    Dial();
    ~Dial() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // Sets the dial up as dial index dialIndex: picture, look, style, read-out,
    // title, tooltip, its attachments and text functions.
    void setupDial (juce::AudioProcessorValueTreeState& state, const juce::Image& knob,
                    int dialIndex, const Host& host);

    // Flips the section's enable parameter as one host gesture.
    void toggleSection();

    // One display tick: moves the smoothed members toward their targets.
    DisplayChanges advanceDisplay (const DisplayCoefficients&);

    static juce::String percentText (double value);
    static double percentValue (const juce::String& text);
    static juce::String decibelText (double value);

    juce::RangedAudioParameter* enabledParameter = nullptr;
    juce::Image knobImage;
    juce::Component::SafePointer<juce::Label> valueLabel;
    juce::Rectangle<float> knobArea;
    float enabledAmount = 1.0f;
    float glowAmount = 0.0f;
    float valueAmount = 0.0f;
    float proportionAmount = 0.0f;
    bool leftPressed = false;
    bool dragStarted = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dial)
};
