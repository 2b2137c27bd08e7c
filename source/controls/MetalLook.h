#pragma once

#include "VelmarEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The brushed-metal look of the editor's dials, faders and percentage
// read-outs. Every rotary slider it draws is a Dial and every linear slider
// a Fader; it reads their smoothed display members rather than the slider
// positions the framework passes in, so drawn controls glide after changes.
class VelmarEditor::MetalLook : public juce::LookAndFeel_V4
{
public:
    // Labels carrying this property are drawn as embossed read-outs.
    static const juce::Identifier percentProperty;

    MetalLook() = default;
    ~MetalLook() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    juce::Image faderCap;          // cap picture of every fader
    float limiterAmount = 0.0f;    // 1 = limiter on; dims the threshold and release faders toward 0
    float ceilingAmount = 0.0f;    // 1 = the ceiling acts (limiter or true peak on); dims the ceiling fader

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetalLook)
};
