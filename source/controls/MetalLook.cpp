/*
 * Draws the dials, the faders and the raised value lettering. The slider methods take geometry and
 * state from the Dial or Fader itself, whose eased amounts are advanced elsewhere on display
 * ticks, so drawing changes no animation state. limiterAmount and ceilingAmount are shared by the
 * faders and set how strongly each one is lit. createSliderTextBox hands a dial its value label,
 * and drawLabel later picks its style by a property on the label.
 */
#include "MetalLook.h"

#include "Dial.h"
#include "Fader.h"

#include <cmath>

namespace
{
    // The point at angle phi (radians, clockwise from twelve o'clock) and
    // radius r from the centre.
    juce::Point<float> pointOnCircle (juce::Point<float> centre, float phi, float r) noexcept
    {
        // Twelve o'clock is angle 0 and y grows downward, hence the minus: phi of a quarter turn
        // gives the point r to the right of the centre.
        return { centre.x + r * std::sin (phi), centre.y - r * std::cos (phi) };
    }

    // A radial fill from colour at the rectangle's centre to transparent
    // black at the middle of its bottom edge.
    juce::ColourGradient shadowGradient (juce::Rectangle<float> area, juce::Colour colour)
    {
        return juce::ColourGradient (colour, area.getCentre(),
                                     juce::Colours::transparentBlack,
                                     { area.getCentreX(), area.getBottom() },
                                     true);
    }

    // Whether any pixel a stroke of the given thickness along line could
    // touch lies in g's clip: the line's bounds, widened by the thickness
    // and a pixel of edge on each side.
    bool strokeMayShow (const juce::Graphics& g, juce::Line<float> line, float thickness)
    {
        return g.clipRegionIntersects (juce::Rectangle<float> (line.getStart(), line.getEnd())
                                           .expanded (thickness + 1.0f)
                                           .getSmallestIntegerContainer());
    }
}

// Marks the labels that get the raised lettering in drawLabel; the property's presence counts, not
// its value.
const juce::Identifier VelmarEditor::MetalLook::percentProperty ("velmar-percent");

VelmarEditor::MetalLook::~MetalLook() = default;

// Ignores the rectangle and slider position passed in and uses the dial's knobArea and
// proportionAmount instead. The cast is unchecked, so a rotary slider given this look must be a
// Dial.
void VelmarEditor::MetalLook::drawRotarySlider (juce::Graphics& g, int, int, int, int, float,
                                                float rotaryStartAngle, float rotaryEndAngle,
                                                juce::Slider& slider)
{
    const auto& dial = static_cast<const Dial&> (slider);
    const auto area = dial.knobArea;

    // knobArea is empty until it has been assigned, and then there is nothing to draw.
    if (area.isEmpty())
        return;

    const float glow = dial.glowAmount;
    const float enabled = dial.enabledAmount;

    // Pressing shrinks the knob and sinks it a little.
    const float s = 0.033f * area.getWidth() * glow;
    // For an area 100 by 100 with glow 1, s is 3.3: the knob becomes 93.4 wide and its top moves
    // down by 3.3 + 3.8 = 7.1.
    const juce::Rectangle<float> knob (area.getX() + s,
                                       area.getY() + s + 0.038f * area.getHeight() * glow,
                                       juce::jmax (0.0f, area.getWidth() - 2.0f * s),
                                       juce::jmax (0.0f, area.getHeight() - 2.0f * s));
    const float w = knob.getWidth();
    const float h = knob.getHeight();
    const auto centre = knob.getCentre();

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Drop shadow, closer and lighter while pressed.
    const float m = 0.075f * w;
    // At rest the margin and the drop are both 0.075 w and cancel, so the shadow's top is level
    // with the knob's and the surplus shows below. Pressed, the drop is 0.04 w.
    const juce::Rectangle<float> shadow (knob.getX() - m,
                                         knob.getY() - m + (0.075f - 0.035f * glow) * w,
                                         w + 2.0f * m, h + 2.0f * m);
    g.setGradientFill (shadowGradient (shadow, juce::Colours::black.withAlpha (0.66f - 0.22f * glow)));
    g.fillEllipse (shadow);

    // The picture reaches 4.9 percent of the width past the knob on each side, so it is larger
    // than the circle the marks are measured from.
    const auto picture = knob.expanded (0.049f * w);

    // Everything below lies within the shadow and the picture: a frame that
    // repaints only something beside the knob (a plate's border running into
    // the dial) draws nothing of it.
    if (! g.clipRegionIntersects (shadow.getUnion (picture).getSmallestIntegerContainer().expanded (1)))
        return;

    g.drawImage (dial.knobImage, picture, juce::RectanglePlacement::stretchToFit, false);

    if (enabled < 1.0f)
    {
        // Passing true below uses the picture's alpha as a mask for this grey, so the veil keeps
        // the knob's shape. It is 62 percent opaque when the section is fully off.
        g.setColour (juce::Colour (0xff777777).withAlpha ((1.0f - enabled) * 0.62f));
        g.drawImage (dial.knobImage, picture, juce::RectanglePlacement::stretchToFit, true);
    }

    // Uses the eased proportion, so the pointer glides after a jump in value: 0 lies at the start
    // angle, 1 at the end angle.
    const float angle = rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * dial.proportionAmount;

    // Grip marks around the rim, lit from the upper left.
    const float markThickness = juce::jmax (0.012f * w, 0.48f);

    // The 28 marks stand about 12.9 degrees apart and are counted from the pointer's angle, so
    // they turn with the knob.
    for (int i = 0; i < 28; ++i)
    {
        const float phi = angle + (float) i * juce::MathConstants<float>::twoPi / 28.0f;
        const juce::Line<float> mark (pointOnCircle (centre, phi, 0.439f * w), pointOnCircle (centre, phi, 0.48f * w));

        if (! strokeMayShow (g, mark, markThickness))
            continue;

        // The angle 5.64 is about 323 degrees clockwise from the top, the upper left. Alpha is
        // highest there, 0.83 * 0.53 or about 0.44, and lowest opposite, 0.21 * 0.53 or about
        // 0.11.
        g.setColour (juce::Colour (0xff24170e).withAlpha ((0.31f * std::cos (phi - 5.64f) + 0.52f) * 0.53f));
        g.drawLine (mark, markThickness);
    }

    // Two-tone pointer: a dark groove with a lighter inlay.
    const auto inner = pointOnCircle (centre, angle, 0.18f * w);
    const auto outer = pointOnCircle (centre, angle, 0.345f * w);

    // (A rounded end reaches half the groove's width past each point.)
    if (! strokeMayShow (g, { inner, outer }, 0.062f * w))
        return;

    juce::Path pointer;
    pointer.startNewSubPath (inner);
    pointer.lineTo (outer);

    g.setColour (juce::Colour (0xff160e08));
    g.strokePath (pointer, juce::PathStrokeType (0.062f * w, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));

    // The inner end of the inlay turns grey as the section fades off, while the outer end keeps
    // its colour.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffbfa78e).interpolatedWith (juce::Colour (0xff857e76), 1.0f - enabled),
                                             inner,
                                             juce::Colour (0xffffecd1), outer,
                                             false));
    g.strokePath (pointer, juce::PathStrokeType (0.032f * w, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

// Places the cap by the fader's eased displayValue and ignores the positions passed in. The
// unchecked cast means that a linear slider given this look must be a Fader.
void VelmarEditor::MetalLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float, float, float, juce::Slider::SliderStyle,
                                                juce::Slider& slider)
{
    const auto& fader = static_cast<const Fader&> (slider);

    if (width <= 0 || height <= 0)
        return;

    const float wd = (float) width;
    // Asking the slider for the position applies its own range and skew, so the cap settles where
    // the framework places the value.
    const float t = (float) fader.getPositionOfValue (fader.displayValue);
    const float cx = (float) x + 0.46f * wd;
    const float top = (float) y + 3.0f;
    const float len = juce::jmax (0.0f, (float) height - 6.0f);
    const float bottom = top + len;
    // The ceiling fader has an amount of its own, so it can be lit or dimmed apart from the other
    // two.
    const float limiter = fader.faderIndex == Fader::ceilingFader ? ceilingAmount : limiterAmount;

    // Groove, lit from the right.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff100b08), cx - 0.1f * wd, 0.0f,
                                             juce::Colour (0xff39271a), cx + 0.1f * wd, 0.0f,
                                             false));
    g.fillRoundedRectangle (juce::Rectangle<float> (cx - 0.1f * wd, top, 0.2f * wd, len).expanded (0.5f), 3.0f);

    // Value glow from the cap down to the foot of the groove.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffce72).withAlpha (limiter), cx, t,
                                             juce::Colour (0x00ff8c23), cx, bottom,
                                             false));
    // jmax keeps the height from going negative when the cap's centre lies below the foot of the
    // groove.
    g.fillRect (juce::Rectangle<float> (cx - 0.8f, t, 1.6f, juce::jmax (0.0f, bottom - t)));

    g.setColour (juce::Colour (0xff89684b));

    // Ten marks make nine gaps, so the first falls on the top and the last on the bottom: with len
    // 90 they are 10 pixels apart.
    for (int i = 0; i < 10; ++i)
        g.drawHorizontalLine (juce::roundToInt (top + (float) i * len / 9.0f), cx + 0.19f * wd, cx + 0.31f * wd);

    // The cap's size depends on the width alone: a fader 40 wide gets a cap of 20 by 15.6, however
    // tall it is.
    const auto cap = juce::Rectangle<float> (0.5f * wd, 0.39f * wd).withCentre ({ cx, t });

    const auto shadow = cap.expanded (0.04f * wd).translated (0.0f, 0.06f * wd);
    g.setGradientFill (shadowGradient (shadow, juce::Colour (0x98000000)));
    g.fillRoundedRectangle (shadow, 2.0f);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (faderCap, cap, juce::RectanglePlacement::stretchToFit, false);

    // Dims the cap as on the knob, with the image's alpha as the mask, up to 54 percent when the
    // amount is 0.
    if (limiter < 1.0f)
    {
        g.setColour (juce::Colour (0xff302c29).withAlpha ((1.0f - limiter) * 0.54f));
        g.drawImage (faderCap, cap, juce::RectanglePlacement::stretchToFit, true);
    }
}

void VelmarEditor::MetalLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While a label is being edited the standard drawing leaves its text out, so no lettering
    // shows behind the text editor.
    if (! label.getProperties().contains (percentProperty) || label.isBeingEdited())
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const auto text = label.getText();
    const auto bounds = label.getLocalBounds().toFloat();
    const juce::Rectangle<float> area (bounds.getX() + 1.0f, bounds.getY(),
                                       juce::jmax (0.0f, bounds.getWidth() - 2.0f), bounds.getHeight());

    g.setFont (label.getFont());

    // Three passes give the relief: a dark copy one pixel lower, a faint light copy one pixel
    // higher, then the graded text over both. The order matters, since the last pass must cover
    // the others.
    g.setColour (juce::Colour (0xff180f09).withAlpha (0.85f));
    g.drawText (text, area.translated (0.0f, 1.0f), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xffbc9565).withAlpha (0.3f));
    g.drawText (text, area.translated (0.0f, -1.0f), juce::Justification::centred, true);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffe7bb), 0.0f, area.getY() + 2.0f,
                                             juce::Colour (0xffc49e6d), 0.0f, area.getY() + area.getHeight() - 2.0f,
                                             false));
    g.drawText (text, area, juce::Justification::centred, true);
}

juce::Label* VelmarEditor::MetalLook::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);

    // Faders also come through here, hence the checked cast. The slider owns the label and
    // replaces it when its text box is rebuilt; valueLabel is a SafePointer, so it turns null when
    // the label is deleted.
    if (auto* dial = dynamic_cast<Dial*> (&slider))
        dial->valueLabel = label;

    return label;
}
