/*
 * Binds a vertical slider to one of three limiter parameters and keeps the eased value at which
 * its cap is drawn. setupFader picks the table row and creates the attachment; advanceDisplay then
 * follows the slider on each display tick.
 */
#include "Fader.h"

#include "MetalLook.h"
#include "SectionTable.h"

#include <array>

namespace
{
    struct FaderInfo
    {
        const char* title;
        const char* tooltip;
        const char* parameterId;
    };

    // Indexed by the fader constants, so the rows must stay in the order threshold, release,
    // ceiling.
    const std::array<FaderInfo, VelmarEditor::Fader::numFaders> faderInfo { {
        { "Threshold", "Threshold (dB)", ParameterIds::limiterThreshold },
        { "Release", "Release (original Corvath control)", ParameterIds::limiterRelease },
        { "Ceiling", "Output ceiling (dB): the highest level the limiter and the true-peak stage let out",
          ParameterIds::limiterCeiling },
    } };
}

VelmarEditor::Fader::Fader() = default;
VelmarEditor::Fader::~Fader() = default;

void VelmarEditor::Fader::setupFader (juce::AudioProcessorValueTreeState& state, int index, MetalLook& look,
                                      juce::Component& editor,
                                      std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& sliderAttachment)
{
    const auto& info = faderInfo[(size_t) index];
    faderIndex = index;

    setLookAndFeel (&look);
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 48, 17);

    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff342411));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));

    setTitle (info.title);
    setTooltip (info.tooltip);

    editor.addAndMakeVisible (*this);

    // Release the old binding before making the new one, so that two never act on the slider at
    // once.
    sliderAttachment.reset();
    sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        state, info.parameterId, *this);

    // The attachment has just set the slider, so the cap starts at the parameter's value instead
    // of gliding there from 0.
    displayValue = (float) getValue();
}

bool VelmarEditor::Fader::advanceDisplay (const DisplayCoefficients& c)
{
    const bool changed = approachDisplayValue (displayValue, (float) getValue(), c.c35);

    if (changed)
        repaint();

    return changed;
}
