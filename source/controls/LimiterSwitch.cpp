/*
 * Runs and paints the limiter panel's two push switches. The button's toggle state, tied to a
 * parameter by the attachment, is the truth; onAmount and pressAmount are eased copies that exist
 * for drawing. setupSwitch starts onAmount at the attached state, clicked raises pressAmount, and
 * advanceDisplay moves both on each tick. The enable switch also passes its onAmount to the shared
 * look, which dims the faders by it.
 */
#include "LimiterSwitch.h"

#include "EditorFonts.h"
#include "MetalLook.h"
#include "SectionTable.h"

#include <array>

namespace
{
    struct SwitchInfo
    {
        const char* text;
        const char* tooltip;
        const char* parameterId;
    };

    // Indexed by enableSwitch and truePeakSwitch, so the order of the rows matters.
    const std::array<SwitchInfo, 2> switchInfo { {
        { "Limiter", "Enable or bypass the Corvath limiter", ParameterIds::limiterEnabled },
        { "True Peak", "True peak: keeps the peaks between samples below the ceiling too "
                       "(adds latency; the host re-aligns when it is switched)",
          ParameterIds::limiterTruePeak },
    } };
}

VelmarEditor::LimiterSwitch::LimiterSwitch() = default;
VelmarEditor::LimiterSwitch::~LimiterSwitch() = default;

void VelmarEditor::LimiterSwitch::setupSwitch (juce::AudioProcessorValueTreeState& state, int index, MetalLook& look,
                                               juce::Component& editor,
                                               std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& buttonAttachment)
{
    const auto& info = switchInfo[(size_t) index];
    switchIndex = index;

    setButtonText (info.text);
    setTooltip (info.tooltip);
    editor.addAndMakeVisible (*this);

    buttonAttachment.reset();
    buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, info.parameterId, *this);

    // Read after the attachment has loaded the parameter, so a switch that is already on does not
    // fade in when the editor opens.
    onAmount = getToggleState() ? 1.0f : 0.0f;

    if (switchIndex == enableSwitch)
        look.limiterAmount = onAmount;
}

bool VelmarEditor::LimiterSwitch::advanceDisplay (const DisplayCoefficients& c, MetalLook& look)
{
    // The target is read afresh on each tick, so a change that arrives through the attachment
    // fades in just like a click.
    const bool onChanged = approachDisplayValue (onAmount, getToggleState() ? 1.0f : 0.0f, c.c75);

    if (onChanged && switchIndex == enableSwitch)
        look.limiterAmount = onAmount;

    // After a quick click the button is already up, and pressAmount falls from the 1 set by
    // clicked back to 0 over several ticks.
    if (approachDisplayValue (pressAmount, isDown() ? 1.0f : 0.0f, c.c35))
        repaint();

    return onChanged;
}

void VelmarEditor::LimiterSwitch::clicked()
{
    // The framework has already flipped the state; the attachment carries it on.
    pressAmount = 1.0f;
    repaint();
}

void VelmarEditor::LimiterSwitch::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    const auto bezel = getLocalBounds().toFloat().reduced (0.7f);

    if (bezel.isEmpty())
        return;

    // The framework's down flag gives a press of 0.45 at once, before a tick has raised
    // pressAmount; the larger of the two wins.
    const float press = juce::jmax (shouldDrawButtonAsDown ? 0.45f : 0.0f, pressAmount);
    // At rest the cap sits 1.5 pixels inside the bezel. Fully pressed it is inset by 2 and moved
    // down by 1.2, which leaves 0.8 pixels below it, so it stays within the bezel.
    const auto cap = bezel.reduced (1.5f + 0.5f * press).translated (0.0f, 1.2f * press);
    const float corner = 0.21f * bezel.getHeight();

    g.setColour (juce::Colour (0xff20140c));
    g.fillRoundedRectangle (bezel, corner);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff544a3f).interpolatedWith (juce::Colour (0xff98704a), onAmount),
                                             0.0f, cap.getY(),
                                             juce::Colour (0xff25211e),
                                             0.0f, cap.getY() + cap.getHeight(),
                                             false));
    g.fillRoundedRectangle (cap, 0.75f * corner);

    g.setColour (juce::Colour (0xff817266).interpolatedWith (juce::Colour (0xffffc270), onAmount));
    g.drawRoundedRectangle (cap.reduced (0.35f), 0.7f * corner, shouldDrawButtonAsHighlighted ? 0.9f : 0.55f);

    const juce::Point<float> lamp (cap.getX() + 0.17f * cap.getWidth(), cap.getY() + 0.5f * cap.getHeight());
    constexpr float haloRadius = 4.8f;
    constexpr float lampDiameter = 3.2f;

    // The halo fades out toward its radius and scales with onAmount, so it is fully transparent
    // when the switch is off.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffbb55).withAlpha (0.55f * onAmount), lamp,
                                             juce::Colour (0x00ff9f35), lamp.translated (haloRadius, 0.0f),
                                             true));
    g.fillEllipse (lamp.x - haloRadius, lamp.y - haloRadius, 2.0f * haloRadius, 2.0f * haloRadius);

    g.setColour (juce::Colour (0xff645342).interpolatedWith (juce::Colour (0xffffd484), onAmount));
    g.fillEllipse (lamp.x - 0.5f * lampDiameter, lamp.y - 0.5f * lampDiameter, lampDiameter, lampDiameter);

    g.setColour (juce::Colour (0xffc8beb1).interpolatedWith (juce::Colour (0xffffe0a4), onAmount));
    g.setFont (arialFont (0.66f * cap.getHeight(), juce::Font::bold));

    // The text is centred in what lies right of the lamp's centre: on a cap 50 wide the lamp sits
    // at 8.5 and the text area runs from 9 to 50.
    const float textLeft = cap.getX() + 0.18f * cap.getWidth();
    const juce::Rectangle<float> textArea (textLeft, cap.getY(),
                                           juce::jmax (0.0f, cap.getRight() - textLeft), cap.getHeight());
    // The word changes with the toggle state at once, while the colours follow onAmount.
    g.drawText (getToggleState() ? "ON" : "OFF", textArea, juce::Justification::centred, true);
}
