/*
 * Sets up the editor's rotary controls and sorts mouse and key input into value drags and section
 * switching. setupDial binds a dial to its parameter and, for a section dial, fills
 * enabledParameter, whose being null or not tells the input handlers and advanceDisplay which kind
 * of dial they serve. A press on a section dial is withheld from the slider: mouseDown records it,
 * mouseDrag turns it into a slider drag past the threshold, and mouseUp either ends that drag or
 * toggles the section. advanceDisplay eases the drawn amounts toward the current values and
 * reports which moved, leaving the repainting to its caller.
 */
#include "Dial.h"

#include "MetalLook.h"
#include "SectionTable.h"

#include <array>
#include <cmath>

namespace
{
    constexpr std::array<const char*, VelmarEditor::Dial::numDials> dialTitles {
        "INPUT", "OUTPUT", "GORM", "VESSA", "LUMO", "KRISP", "MIRETH"
    };

    constexpr juce::uint32 gainTextColour = 0xff33271b;
    constexpr juce::uint32 sectionTextColour = 0xfff9e6c6;
    constexpr int textBoxWidth = 62;
    constexpr int textBoxHeight = 19;

    const char* const sectionTooltip =
        "Drag to adjust. Click or press Space to switch this section on or off.";
}

VelmarEditor::Dial::Dial() = default;
VelmarEditor::Dial::~Dial() = default;

void VelmarEditor::Dial::setupDial (juce::AudioProcessorValueTreeState& state, const juce::Image& knob,
                                    int dialIndex, const Host& host)
{
    const bool isSection = dialIndex >= firstSectionDial;
    // Dial 4, for example, reads row 2; a gain dial has no row, so row may be used only where
    // isSection holds.
    const SectionInfo* row = isSection ? &sectionTable[(size_t) (dialIndex - firstSectionDial)] : nullptr;

    knobImage = knob;
    setLookAndFeel (&host.look);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    setTextBoxStyle (isSection ? juce::Slider::TextBoxBelow : juce::Slider::TextBoxAbove,
                     false, textBoxWidth, textBoxHeight);

    setColour (juce::Slider::textBoxTextColourId,
               juce::Colour (isSection ? sectionTextColour : gainTextColour));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));

    setTitle (dialTitles[(size_t) dialIndex]);

    juce::String parameterId;

    if (isSection)
    {
        enabledParameter = state.getParameter (row->enableId);
        setTooltip (sectionTooltip);
        parameterId = row->knobId;
    }
    else
    {
        parameterId = dialIndex == inputDial ? ParameterIds::inputGain : ParameterIds::outputGain;
    }

    host.editor.addAndMakeVisible (*this);

    // Drop the old attachment first: plain assignment would build the new one while the old one
    // was still bound to this slider.
    host.sliderAttachment.reset();
    host.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        state, parameterId, *this);

    // The new attachment has already loaded the parameter's value into the slider, so the pointer
    // starts in place instead of sweeping there.
    proportionAmount = (float) valueToProportionOfLength (getValue());

    if (isSection)
    {
        // The attachment installs text functions of its own, so these must be set after it is
        // created.
        textFromValueFunction = percentText;
        valueFromTextFunction = percentValue;

        valueAmount = (float) getValue();
        enabledAmount = enabledParameter->getValue();

        auto& editor = host.editor;
        const auto* plateRect = host.plateRect;

        // Holds a reference and a pointer, so the editor and the rectangle must outlive this
        // callback; the rectangle is read at each change and may move in between.
        onValueChange = [&editor, plateRect]
        {
            if (plateRect != nullptr)
                editor.repaint (*plateRect);
        };

        // Every section dial's editor lends it an enable-attachment slot.
        jassert (host.enableAttachment != nullptr);

        if (host.enableAttachment != nullptr)
        {
            auto& enableAttachment = *host.enableAttachment;
            enableAttachment.reset();
            enableAttachment = std::make_unique<juce::ParameterAttachment> (
                *enabledParameter,
                [this, &editor, plateRect] (float)
                {
                    // The dial's bounds are in its parent's coordinates, which is what the
                    // editor's repaint expects.
                    editor.repaint (getBounds());

                    if (plateRect != nullptr)
                        editor.repaint (*plateRect);
                },
                nullptr);
        }
    }
    else
    {
        textFromValueFunction = decibelText;
    }

    // The text box was filled through the attachment's text functions; write it again with the
    // ones set above.
    updateText();
}

void VelmarEditor::Dial::toggleSection()
{
    if (enabledParameter == nullptr)
        return;

    auto& parameter = *enabledParameter;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 1.0f : 0.0f);
    parameter.endChangeGesture();
}

void VelmarEditor::Dial::mouseDown (const juce::MouseEvent& e)
{
    leftPressed = e.mods.isLeftButtonDown();

    if (leftPressed)
    {
        // Lifts the glow at once so that even a short click shows, while jmax keeps a stronger
        // glow left from an earlier press.
        glowAmount = juce::jmax (glowAmount, 0.28f);
        repaint();
    }

    // A section dial holds the press back from the slider until it becomes a drag.
    if (enabledParameter == nullptr)
        juce::Slider::mouseDown (e);
}

void VelmarEditor::Dial::mouseDrag (const juce::MouseEvent& e)
{
    if (enabledParameter == nullptr)
    {
        juce::Slider::mouseDrag (e);
        return;
    }

    // Other mouse buttons never start a drag on a section dial.
    if (! leftPressed)
        return;

    if (! dragStarted)
    {
        // A movement of 3 pixels still counts as a click and 4 starts the drag; after that
        // dragStarted skips this test, so moving back does not turn it into a click again.
        if (e.getDistanceFromDragStart() < dragThreshold)
            return;

        // Start the slider's drag where the press began, so the movement made
        // before the threshold counts toward the value.
        juce::Slider::mouseDown (e.withNewPosition (e.getMouseDownPosition().toFloat()));
        dragStarted = true;
    }

    juce::Slider::mouseDrag (e);
}

void VelmarEditor::Dial::mouseUp (const juce::MouseEvent& e)
{
    // The slider never received this press, so it must not receive the release either. A left
    // click toggles the section; another button does nothing.
    if (enabledParameter != nullptr && ! dragStarted)
    {
        if (leftPressed)
        {
            glowAmount = juce::jmax (glowAmount, 0.76f);
            toggleSection();
            repaint();
        }
    }
    else
    {
        juce::Slider::mouseUp (e);
    }

    leftPressed = false;
    dragStarted = false;
}

bool VelmarEditor::Dial::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (enabledParameter != nullptr && key.getKeyCode() == juce::KeyPress::spaceKey
        && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        toggleSection();
        return true;
    }

    return juce::Slider::keyPressed (key);
}

VelmarEditor::Dial::DisplayChanges VelmarEditor::Dial::advanceDisplay (const DisplayCoefficients& c)
{
    DisplayChanges changes;
    changes.glow = approachDisplayValue (glowAmount, leftPressed ? 1.0f : 0.0f, c.c35);
    changes.proportion = approachDisplayValue (proportionAmount,
                                               (float) valueToProportionOfLength (getValue()), c.c35);

    // On a gain dial enabledAmount keeps its initial 1, so the knob is drawn without the grey
    // veil.
    if (enabledParameter != nullptr)
    {
        changes.enabled = approachDisplayValue (enabledAmount, enabledParameter->getValue(), c.c75);
        changes.value = approachDisplayValue (valueAmount, (float) getValue(), c.c45);
    }

    return changes;
}

juce::String VelmarEditor::Dial::percentText (double value)
{
    // Whole percent, ties to even (the default rounding mode).
    return juce::String ((long long) std::nearbyint (value * 100.0)) + " %";
}

double VelmarEditor::Dial::percentValue (const juce::String& text)
{
    // Parsing stops after the leading number, so "45 %" and "45" both give 0.45, and text without
    // a number gives 0.
    return text.getDoubleValue() / 100.0;
}

juce::String VelmarEditor::Dial::decibelText (double value)
{
    return juce::String (value, 1) + " dB";
}
