/*
 * Checks how the metal look draws dials, faders and percent labels, and how the limiter switch and
 * the brand mark paint themselves. A test sets the drawing amounts (proportion, glow, enabled,
 * limiter, press and so on) by hand, so no timer has to run, then renders onto a flat grey canvas
 * and compares single pixels, counts of ink or whole images with computed values. Dials go through
 * a small helper struct; faders, labels and the switch have fixtures that GoogleTest builds anew
 * for each test, so amounts set in one test do not reach the next. Expected positions are worked
 * out from the same proportions the drawing uses, which ties the numbers here to the geometry of
 * the look.
 */
#include "BrandMark.h"
#include "DialFixture.h"

#include <cmath>

// Everything here renders into images in memory; no window is involved.

namespace
{
    const juce::Colour background (0xff4a4a4a);
    const juce::Colour knobColour (0xffe6dccb);
    const juce::Colour capColour (0xffd8d8d8);

    // The flat opaque background doubles as the reference for "nothing was drawn": a test can
    // compare a rendering with a fresh canvas of the same size.
    juce::Image canvas (int w, int h) { return makeFilledImage (w, h, background); }

    // A dial with a uniform disc as knob picture in a square knob area
    // (120 px unless given) with a 40 px margin.
    struct DrawnDial
    {
        // The margin on both sides adds 80 px, so the default knob of 120 px gives a 200 px dial
        // centred on (100, 100), and a 400 px knob gives 480 px centred on (240, 240). The sample
        // points in the tests rely on these centres.
        explicit DrawnDial (int knobSize = 120) : size (knobSize + 80)
        {
            dial.setLookAndFeel (&look);
            dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            dial.setRange (0.0, 1.0);
            dial.setBounds (0, 0, size, size);
            dial.knobImage = makeDiscImage (128, knobColour);
            // Set after setBounds and straight into the field, so the tests know the knob
            // rectangle exactly whatever layout the dial does for itself.
            dial.knobArea = { 40.0f, 40.0f, (float) knobSize, (float) knobSize };
        }

        // The dial refers to the look without owning it, so the link is cut before the members are
        // destroyed.
        ~DrawnDial() { dial.setLookAndFeel (nullptr); }

        // Paints the dial as it stands onto a new canvas, so two calls with the same amounts can
        // be compared pixel for pixel and no earlier drawing shows through.
        juce::Image render()
        {
            auto image = canvas (size, size);
            juce::Graphics g (image);
            dial.paintEntireComponent (g, false);
            return image;
        }

        // Declared before the dial because the constructor's initialiser list sets it and the body
        // then uses it for the bounds.
        const int size;

        MetalLook look;
        Dial dial;
    };

    // The pixel at angle phi, radius r (and sideways, clockwise, by s) from
    // the centre, as the look measures angles.
    juce::Point<int> polar (juce::Point<float> centre, float phi, float r, float s = 0.0f)
    {
        // Angle 0 points up and grows clockwise, hence sine for x and minus cosine for y. The 0.5
        // turns a position into a pixel index, as pixel n has its centre at n + 0.5. For centre
        // (100, 100), angle 0 and radius 21.6, y is 100 - 21.6 - 0.5 = 77.9, which gives row 78.
        return { juce::roundToInt (centre.x + r * std::sin (phi) + s * std::cos (phi) - 0.5f),
                 juce::roundToInt (centre.y - r * std::cos (phi) + s * std::sin (phi) - 0.5f) };
    }
}

// Takes the fully enabled dial as reference, then checks that the grey veil tints the knob picture
// while the transparent corner of that picture keeps the pixel it had before.
TEST (MetalLookDial, VeilCoversOnlyThePictureAndOnlyBelowFullEnable)
{
    DrawnDial d;
    const juce::Colour grey (0xff777777);
    // The knob centre is free of pointer and grip marks; (42, 42) lies
    // outside the disc picture but inside the rectangle it is drawn into.
    const juce::Point<int> centre (100, 100), besidePicture (42, 42);

    d.dial.enabledAmount = 1.0f;
    const auto full = d.render();
    EXPECT_LE (colourDistance (full.getPixelAt (centre.x, centre.y), knobColour), 1);

    for (float enabled : { 0.999f, 0.5f, 0.0f })
    {
        SCOPED_TRACE (enabled);
        d.dial.enabledAmount = enabled;
        const auto image = d.render();
        // The veil's opacity grows as the dial is disabled: 0.5 gives 0.5 * 0.62 = 0.31 and 0
        // gives the full 0.62. At 0.999 it is about 0.0006, too little to show, so that case
        // guards against a jump just below full enable.
        const auto expected = knobColour.overlaidWith (grey.withAlpha ((1.0f - enabled) * 0.62f));

        EXPECT_LE (colourDistance (image.getPixelAt (centre.x, centre.y), expected), 2);
        EXPECT_EQ (image.getPixelAt (besidePicture.x, besidePicture.y),
                   full.getPixelAt (besidePicture.x, besidePicture.y));
    }
}

// Samples one point of the pointer inlay at both ends of the enabled range; the inlay has its own
// pair of colours, apart from the veil over the knob picture.
TEST (MetalLookDial, PointerInlayGreysWithTheSection)
{
    DrawnDial d;
    d.dial.proportionAmount = 0.5f;   // pointer straight up
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
    // The pointer sweeps from 1.2 pi to 2.8 pi, so the middle is 2 pi, which is straight up. The
    // sample then lies 0.18 * 120 = 21.6 px above the centre.
    const float angle = start + (end - start) * 0.5f;
    // The inner end of the inlay (radius 0.18 W), where the gradient starts.
    const auto inner = polar ({ 100.0f, 100.0f }, angle, 0.18f * 120.0f);

    const std::pair<float, juce::Colour> cases[] {
        { 1.0f, juce::Colour (0xffbfa78e) },
        { 0.0f, juce::Colour (0xff857e76) },
    };

    for (auto [enabled, colour] : cases)
    {
        d.dial.enabledAmount = enabled;
        EXPECT_LE (colourDistance (d.render().getPixelAt (inner.x, inner.y), colour), 8) << enabled;
    }
}

// Separates the slider's value from the proportion that is drawn: changing the value alone must
// leave the image identical, and changing the proportion must move the pointer.
TEST (MetalLookDial, KnobFollowsTheSmoothedProportionNotTheSlider)
{
    DrawnDial d;
    d.dial.setValue (0.2, juce::dontSendNotification);
    // Kept in step with the value set above, so the first image shows a dial at rest.
    d.dial.proportionAmount = 0.2f;
    const auto before = d.render();

    d.dial.setValue (0.9, juce::dontSendNotification);
    EXPECT_TRUE (imagesEqual (d.render(), before)) << "no tick ran, so the knob stays";

    d.dial.proportionAmount = 0.9f;
    EXPECT_FALSE (imagesEqual (d.render(), before));

    // The pointer's dark edge (beside the 3.8 px inlay, within the 7.4 px
    // groove) lies where the proportion says.
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
    // The sideways 2.8 px lies between half the inlay (1.9 px) and half the groove (3.7 px), so
    // the sample hits the dark edge and not the inlay. Proportion 0.9 gives 1.2 pi + 1.6 pi * 0.9
    // = 2.64 pi, to the right and a little below the centre.
    const auto onPointer = polar ({ 100.0f, 100.0f }, start + (end - start) * 0.9f, 0.3f * 120.0f, 2.8f);
    // The same spot for the old proportion 0.2, at 1.52 pi, almost due left. It must show plain
    // knob colour again, which proves that the pointer moved and was not drawn twice.
    const auto offPointer = polar ({ 100.0f, 100.0f }, start + (end - start) * 0.2f, 0.3f * 120.0f, 2.8f);
    const auto image = d.render();
    EXPECT_GT (colourDistance (image.getPixelAt (onPointer.x, onPointer.y), knobColour), 40);
    EXPECT_LE (colourDistance (image.getPixelAt (offPointer.x, offPointer.y), knobColour), 1);
}

// Measures the knob's top edge at rest and fully pressed; the shift combines the sinking and the
// shrinking, since both move that edge down.
TEST (MetalLookDial, PressSinksAndShrinksTheKnob)
{
    DrawnDial d;
    // Column through the knob centre: the knob's top edge moves from y 40
    // to 40 + 0.033 * 120 + 0.038 * 120 = 48.5 at full glow.
    auto topEdge = [] (const juce::Image& image)
    {
        // Searches from above and stops at the centre row. The generous limit of 40 accepts a
        // softened edge pixel but not the background, and -1 means no knob was met, which fails
        // the comparisons below.
        for (int y = 0; y < 100; ++y)
            if (colourDistance (image.getPixelAt (100, y), knobColour) < 40)
                return y;

        return -1;
    };

    d.dial.glowAmount = 0.0f;
    const int restingTop = topEdge (d.render());
    d.dial.glowAmount = 1.0f;
    const int pressedTop = topEdge (d.render());

    // The picture is drawn 4.9 % larger than the knob rectangle on each side.
    EXPECT_NEAR (restingTop, 40.0f - 0.049f * 120.0f, 1.0f);
    // The pressed knob loses 0.033 * 120 = 3.96 px on each side, 7.92 px in width, so the
    // picture's overhang shrinks with it to 0.049 * 112.08 = 5.5 px and the edge is expected near
    // y 43.
    EXPECT_NEAR (pressedTop, 48.5f - 0.049f * (120.0f - 7.92f), 1.0f);
}

// Removes the knob picture so that the shadow can be sampled directly, at its centre, halfway
// down, at its bottom edge and just past it.
TEST (MetalLookDial, DropShadowLightensAndFadesToItsBottomEdge)
{
    // Without a picture only the shadow shows below the centre (the pointer
    // points up). At rest the shadow's centre is 0.075 W below the knob's,
    // (100, 109); pressed, the knob sinks and the offset shrinks to 0.04 W,
    // which lands on the same point. The fade reaches nothing at the
    // shadow's bottom edge, y 178 at rest.
    DrawnDial d;
    d.dial.knobImage = {};
    d.dial.proportionAmount = 0.5f;

    // Black at the given opacity over the canvas colour, which is what the shadow alone leaves at
    // a pixel.
    const auto shade = [] (float alpha) { return background.overlaidWith (juce::Colours::black.withAlpha (alpha)); };

    d.dial.glowAmount = 0.0f;
    const auto resting = d.render();
    EXPECT_LE (colourDistance (resting.getPixelAt (100, 109), shade (0.66f)), 3);
    // The shadow reaches from y 109 to 178, 69 px. The centre of row 143 is 34.5 px down, exactly
    // half, so a linear fade leaves half of 0.66.
    EXPECT_LE (colourDistance (resting.getPixelAt (100, 143), shade (0.33f)), 3) << "halfway down";
    EXPECT_LE (colourDistance (resting.getPixelAt (100, 177), background), 3) << "at the bottom edge";
    EXPECT_EQ (resting.getPixelAt (100, 180), background) << "below the shadow";

    d.dial.glowAmount = 1.0f;
    // The same pixel serves for both states because the pressed shadow's centre is at 100 + 0.038
    // * 120 + 0.04 * 120 = 109.4, so the lower opacity comes from the press and not from a moved
    // shadow.
    EXPECT_LE (colourDistance (d.render().getPixelAt (100, 109), shade (0.44f)), 3);
}

// Samples four of the 28 grip marks, a quarter turn apart, to check that the marks turn with the
// knob while their shading stays fixed to the upper left.
TEST (MetalLookDial, GripMarksTurnWithTheKnobAndAreDarkestAtTheUpperLeft)
{
    // A 400 px knob: marks 4.8 px thick from radius 175.6 to 192, sampled
    // at radius 184. The knob is turned so that mark 0 (beside the pointer)
    // points at 5.64 rad, the upper left.
    DrawnDial d (400);
    const juce::Point<float> centre (240.0f, 240.0f);
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
    // Inverts the sweep from angle to proportion: (5.64 - 3.770) / 5.027 is about 0.372.
    d.dial.proportionAmount = (5.64f - start) / (end - start);
    const auto image = d.render();

    // Angle between neighbouring marks. Seven steps make a quarter turn, which is why the indices
    // below go up in sevens.
    const float step = juce::MathConstants<float>::twoPi / 28.0f;
    const juce::Colour markColour (0xff24170e);

    struct Mark
    {
        int index;
        // Strongest at the upper left and weakest opposite. The two marks at right angles to that
        // direction share 0.2756, the mean of 0.4399 and 0.1113.
        float alpha;
    };

    // Upper left, a quarter turn on, and opposite (lower right).
    for (auto mark : { Mark { 0, 0.4399f }, Mark { 7, 0.2756f }, Mark { 14, 0.1113f }, Mark { 21, 0.2756f } })
    {
        SCOPED_TRACE (mark.index);
        const auto on = polar (centre, 5.64f + (float) mark.index * step, 184.0f);
        EXPECT_LE (colourDistance (image.getPixelAt (on.x, on.y), knobColour.overlaidWith (markColour.withAlpha (mark.alpha))), 2);

        // Half a step at radius 184 is about 20.6 px, far outside the mark's half thickness of 2.4
        // px, so an exact match with the knob colour can be asked for.
        const auto between = polar (centre, 5.64f + ((float) mark.index + 0.5f) * step, 184.0f);
        EXPECT_EQ (image.getPixelAt (between.x, between.y), knobColour) << "nothing between the marks";

        // Radius 165 lies about 10 px inside the marks' inner end at 175.6.
        const auto inside = polar (centre, 5.64f + (float) mark.index * step, 165.0f);
        EXPECT_EQ (image.getPixelAt (inside.x, inside.y), knobColour) << "nothing inside the rim";
    }
}

// Covers an area that is empty altogether, one without width and one without height; either zero
// side must suppress the shadow and the pointer as well as the picture.
TEST (MetalLookDial, EmptyKnobAreaDrawsNothing)
{
    DrawnDial d;
    for (auto area : { juce::Rectangle<float>(), juce::Rectangle<float> (50.0f, 50.0f, 0.0f, 80.0f),
                       juce::Rectangle<float> (50.0f, 50.0f, 80.0f, 0.0f) })
    {
        d.dial.knobArea = area;
        // Full glow and a disabled dial, so that press effects and the veil would be in play if
        // anything were drawn.
        d.dial.glowAmount = 1.0f;
        d.dial.enabledAmount = 0.0f;
        EXPECT_TRUE (imagesEqual (d.render(), canvas (200, 200)));
    }
}

// Holds a threshold fader with a plain coloured cap, so the cap can be recognised by colour. The
// members are destroyed in reverse order: the attachment goes first, while the fader and the
// processor's parameters it was set up with still exist.
class FaderDrawingTest : public ::testing::Test
{
protected:
    FaderDrawingTest()
    {
        fader.setupFader (processor.parameters, Fader::thresholdFader, look, editor, attachment);
        fader.setBounds (0, 0, 40, 240);
        // A uniform picture keeps its colour when scaled, so a pixel inside the cap shows either
        // this colour or this colour under the veil.
        look.faderCap = makeFilledImage (20, 16, capColour);
    }

    ~FaderDrawingTest() override { fader.setLookAndFeel (nullptr); }

    // Draws the fader into the track (0, 0, 40, 240).
    juce::Image render (int width = 40, int height = 240)
    {
        // Larger than the 40 by 240 track, so that drawing past its right side or foot would still
        // land on the image.
        auto image = canvas (60, 260);
        juce::Graphics g (image);
        // The three slider positions are passed as 0 because the look takes the cap's place from
        // the fader itself; the tests compute it from displayValue in the same way.
        look.drawLinearSlider (g, 0, 0, width, height, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, fader);
        return image;
    }

    Torvane processor { -1 };
    MetalLook look;
    juce::Component editor;
    Fader fader;
    std::unique_ptr<SliderAttachment> attachment;
};

// Renders the same fader with the limiter off, on and halfway, then compares the cap, the lit
// groove and a scale mark across the three images.
TEST_F (FaderDrawingTest, GlowAndCapVeilFollowTheLimiter)
{
    // The position comes from the fader and its bounds, so the test holds whatever the parameter's
    // default value is.
    const float t = (float) fader.getPositionOfValue (fader.displayValue);
    // The groove and cap are centred at 0.46 of the width, 18.4 px, which gives column 18.
    const int capX = juce::roundToInt (0.46f * 40.0f - 0.5f), capY = juce::roundToInt (t - 0.5f);
    const int glowY = juce::roundToInt ((t + 237.0f) * 0.5f);   // halfway from the cap to the foot
    const juce::Colour veil (0xff302c29);

    look.limiterAmount = 0.0f;
    const auto off = render();
    look.limiterAmount = 1.0f;
    const auto on = render();
    look.limiterAmount = 0.5f;
    const auto half = render();

    EXPECT_LE (colourDistance (on.getPixelAt (capX, capY), capColour), 1) << "no veil with the limiter on";
    // The veil's opacity is 0.54 * (1 - limiter amount): 0.54 when off, 0.27 halfway and none when
    // on.
    EXPECT_LE (colourDistance (off.getPixelAt (capX, capY), capColour.overlaidWith (veil.withAlpha (0.54f))), 2);
    EXPECT_LE (colourDistance (half.getPixelAt (capX, capY), capColour.overlaidWith (veil.withAlpha (0.27f))), 2);

    // The glow is invisible with the limiter off and lights the groove when on.
    const auto grooveOff = off.getPixelAt (capX, glowY);
    const auto grooveOn = on.getPixelAt (capX, glowY);
    EXPECT_GT (grooveOn.getRed() - grooveOff.getRed(), 60);
    EXPECT_GT (grooveOn.getRed(), grooveOn.getBlue() + 40) << "amber glow";
    EXPECT_LT (half.getPixelAt (capX, glowY).getRed(), grooveOn.getRed());

    // Only the glow and the veil depend on the limiter: a scale mark does not.
    const int markX = juce::roundToInt (0.46f * 40.0f + 0.25f * 40.0f);
    EXPECT_EQ (off.getPixelAt (markX, 3), on.getPixelAt (markX, 3));
    EXPECT_NE (off.getPixelAt (markX, 3), background);
}

// Switches the two amounts against each other, one full while the other is zero, so a fader that
// listens to the wrong one shows a veiled cap where a clear one is expected, or the reverse.
TEST_F (FaderDrawingTest, TheCeilingFaderIsLitByTheCeilingNotTheLimiter)
{
    Fader ceiling;
    // Declared after the fader so that it is destroyed before it.
    std::unique_ptr<SliderAttachment> ceilingAttachment;
    ceiling.setupFader (processor.parameters, Fader::ceilingFader, look, editor, ceilingAttachment);
    ceiling.setBounds (0, 0, 40, 240);

    auto renderCeiling = [&] (float limiter, float ceilingAmount)
    {
        // Both amounts are set on every call, because the look is shared with the fixture's own
        // fader and keeps what was set last.
        look.limiterAmount = limiter;
        look.ceilingAmount = ceilingAmount;
        auto image = canvas (60, 260);
        juce::Graphics g (image);
        look.drawLinearSlider (g, 0, 0, 40, 240, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, ceiling);
        return image;
    };

    // At 0 dB the cap sits at the top of the track.
    const float t = (float) ceiling.getPositionOfValue (ceiling.displayValue);
    const int capX = juce::roundToInt (0.46f * 40.0f - 0.5f), capY = juce::roundToInt (t - 0.5f);
    const juce::Colour veil (0xff302c29);

    const auto truePeakOnly = renderCeiling (0.0f, 1.0f);
    const auto limiterOnly = renderCeiling (1.0f, 0.0f);
    EXPECT_LE (colourDistance (truePeakOnly.getPixelAt (capX, capY), capColour), 1) << "lit while the ceiling acts";
    EXPECT_LE (colourDistance (limiterOnly.getPixelAt (capX, capY), capColour.overlaidWith (veil.withAlpha (0.54f))), 2);

    // The threshold fader still follows the limiter alone.
    look.limiterAmount = 0.0f;
    look.ceilingAmount = 1.0f;
    const auto threshold = render();
    const int thresholdCapY = juce::roundToInt ((float) fader.getPositionOfValue (fader.displayValue) - 0.5f);
    EXPECT_LE (colourDistance (threshold.getPixelAt (capX, thresholdCapY), capColour.overlaidWith (veil.withAlpha (0.54f))), 2);

    // This fader is local, so the fixture's destructor does not cut its link to the look.
    ceiling.setLookAndFeel (nullptr);
}

// Moves the parameter value first and the display value second, to show that the drawn cap obeys
// the second.
TEST_F (FaderDrawingTest, CapSitsAtTheSmoothedValue)
{
    // With the limiter off the veil would tint the cap beyond the tolerance of 1 used in the
    // search below.
    look.limiterAmount = 1.0f;
    const auto capAt = [] (const juce::Image& image)
    {
        // Finds the cap's top row in column 18, the middle of the groove, or returns -1 if the
        // plain cap colour is not met.
        for (int y = 0; y < 260; ++y)
            if (colourDistance (image.getPixelAt (18, y), capColour) <= 1)
                return y;
        return -1;
    };

    const int resting = capAt (render());
    fader.setValue (-25.0, juce::sendNotificationSync);
    EXPECT_EQ (capAt (render()), resting) << "the cap waits for the display value";

    fader.displayValue = -25.0f;
    const float t = (float) fader.getPositionOfValue (-25.0);
    // The cap is 0.39 * 40 = 15.6 px high and centred on the value's position, so its top is 7.8
    // px above it.
    EXPECT_NEAR (capAt (render()), t - 0.39f * 40.0f * 0.5f, 1.0f);
}

TEST_F (FaderDrawingTest, GrooveAndTenScaleMarksSpanTheTrack)
{
    // Track (0, 0, 40, 240): groove centre x 18.4, from y 3 to 237; marks
    // every 26 px from y 3 to 237, from x 26 to 30.8. Rows near the cap
    // are skipped.
    look.limiterAmount = 1.0f;
    const auto image = render();
    const float t = (float) fader.getPositionOfValue (fader.displayValue);
    const juce::Colour markColour (0xff89684b);
    const juce::Colour grooveLeft (0xff100b08), grooveRight (0xff39271a);
    int marksSeen = 0;

    for (int i = 0; i < 10; ++i)
    {
        const int y = 3 + 26 * i;

        // Half the cap is 7.8 px high; 16 px leaves room around it.
        if (std::abs ((float) y - t) < 16.0f)
            continue;

        SCOPED_TRACE (y);
        ++marksSeen;
        EXPECT_EQ (image.getPixelAt (28, y), markColour);
        EXPECT_EQ (image.getPixelAt (31, y), background) << "right of the mark";
        EXPECT_EQ (image.getPixelAt (24, y), background) << "between groove and mark";

        // Past the last mark there is no gap to test, since row 250 lies below the foot of the
        // track.
        if (i < 9 && std::abs ((float) (y + 13) - t) >= 16.0f)
        {
            EXPECT_EQ (image.getPixelAt (28, y + 13), background) << "between two marks";

            // Dark on the left, lighter towards the right (pixel centres at
            // 0.0125 and 0.8875 of the gradient).
            EXPECT_LE (colourDistance (image.getPixelAt (14, y + 13), grooveLeft), 2);
            // The groove is 8 px wide, from x 14.4 to 22.4. Column 21 has its centre at 21.5, and
            // (21.5 - 14.4) / 8 = 0.8875.
            EXPECT_LE (colourDistance (image.getPixelAt (21, y + 13), grooveLeft.interpolatedWith (grooveRight, 0.8875f)), 3);
        }
    }

    // The skipped band is less than 32 px wide and the marks are 26 px apart, so the cap can hide
    // two of the ten at most. This also fails the test if the loop skipped its way past the
    // checks.
    EXPECT_GE (marksSeen, 8);
    EXPECT_EQ (image.getPixelAt (28, 250), background) << "no mark below the foot";
}

// A zero width, a zero height or both must leave the canvas as it was, even with the limiter on,
// when the glow would be lit.
TEST_F (FaderDrawingTest, EmptyTrackDrawsNothing)
{
    look.limiterAmount = 1.0f;

    for (auto [w, h] : { std::pair { 0, 0 }, std::pair { 0, 240 }, std::pair { 40, 0 } })
        EXPECT_TRUE (imagesEqual (render (w, h), canvas (60, 260))) << w << " x " << h;
}

// Gives the label pure blue text on pure green, colours that the gold read-out does not contain,
// so counting pixels tells whether the look or the framework drew it.
class ReadOutDrawingTest : public ::testing::Test
{
protected:
    ReadOutDrawingTest()
    {
        label.setBounds (0, 0, 80, 24);
        label.setText ("38 %", juce::dontSendNotification);
        label.setFont (juce::Font ("Arial", 18.0f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, juce::Colour (0xff0000ff));
        label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff00ff00));
    }

    ~ReadOutDrawingTest() override { label.setLookAndFeel (nullptr); }

    struct Ink
    {
        int gold = 0, blue = 0, green = 0, dark = 0;
    };

    // Draws the label and sorts pixels into four colour classes. The canvas grey has 74 in each
    // channel, so it is not below 50 and falls into none of them, and neither do many blended edge
    // pixels.
    Ink render()
    {
        auto image = canvas (80, 24);
        {
            juce::Graphics g (image);
            look.drawLabel (g, label);
        }

        Ink ink;

        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const int r = c.getRed(), gr = c.getGreen(), b = c.getBlue();
                ink.gold += (r > 170 && r > b + 50) ? 1 : 0;
                ink.blue += (b > r + 80 && b > gr + 80) ? 1 : 0;
                ink.green += (gr > r + 80 && gr > b + 80) ? 1 : 0;
                ink.dark += (r < 50 && gr < 50 && b < 50) ? 1 : 0;
            }

        return ink;
    }

    MetalLook look;
    juce::Label label;
};

// Expects gold and dark ink with no trace of blue or green, which shows that the label's own text
// and background colours were both left out.
TEST_F (ReadOutDrawingTest, MarkedLabelIsEmbossedGoldWithoutBackground)
{
    label.getProperties().set (MetalLook::percentProperty, true);
    const auto ink = render();

    EXPECT_GT (ink.gold, 20) << "gold face";
    EXPECT_GT (ink.dark, 5) << "dark shadow under the face";
    EXPECT_EQ (ink.blue, 0) << "not the label's own colours";
    EXPECT_EQ (ink.green, 0) << "no background";

    // Only the property's presence counts, not its value.
    label.getProperties().set (MetalLook::percentProperty, false);
    EXPECT_GT (render().gold, 20);
}

// Compares mean rows and not single pixels, so the result depends little on the shapes of the
// glyphs.
TEST_F (ReadOutDrawingTest, ShadowLiesBelowTheFaceWhichFadesDownwards)
{
    label.getProperties().set (MetalLook::percentProperty, true);
    auto image = canvas (80, 24);
    {
        juce::Graphics g (image);
        look.drawLabel (g, label);
    }

    // Mean row of the dark shadow ink and of the gold face ink, and the
    // face's mean brightness in its upper and lower halves.
    double darkRows = 0.0, goldRows = 0.0;
    int dark = 0, gold = 0;
    std::vector<juce::Colour> face;
    std::vector<int> faceRows;

    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getRed() < 50 && c.getGreen() < 50 && c.getBlue() < 50)
            {
                darkRows += y;
                ++dark;
            }
            else if (c.getRed() > 170 && c.getRed() > c.getBlue() + 50)
            {
                goldRows += y;
                ++gold;
                face.push_back (c);
                faceRows.push_back (y);
            }
        }

    // These stop the test before the divisions below could divide by zero.
    ASSERT_GT (dark, 5);
    ASSERT_GT (gold, 20);
    EXPECT_GT (darkRows / dark, goldRows / gold + 0.5) << "the shadow is offset downwards";

    const double middle = goldRows / gold;
    double upper = 0.0, lower = 0.0;
    int upperCount = 0, lowerCount = 0;

    for (size_t i = 0; i < face.size(); ++i)
    {
        // Green stands in for brightness, as it separates pale gold from deep gold while red stays
        // high in both.
        const double brightness = face[i].getGreen();

        // Rows within one pixel of the middle count for neither half, which keeps the two means
        // clearly apart.
        if (faceRows[i] < middle - 1.0) { upper += brightness; ++upperCount; }
        if (faceRows[i] > middle + 1.0) { lower += brightness; ++lowerCount; }
    }

    ASSERT_GT (upperCount, 0);
    ASSERT_GT (lowerCount, 0);
    EXPECT_GT (upper / upperCount, lower / lowerCount + 10.0) << "pale gold at the top, deeper below";
}

// Checks both ways back to the framework's drawing: no property at all, and a marked label whose
// editor is open, where the editing state wins over the property.
TEST_F (ReadOutDrawingTest, UnmarkedOrEditedLabelIsDrawnByTheFramework)
{
    const auto plain = render();
    EXPECT_GT (plain.blue, 20);
    EXPECT_GT (plain.green, 200);
    EXPECT_EQ (plain.gold, 0);

    label.getProperties().set (MetalLook::percentProperty, true);
    label.setEditable (true);
    label.showEditor();
    // Stops here if no editor opened, as the counts below would then describe the gold read-out.
    ASSERT_TRUE (label.isBeingEdited());

    const auto edited = render();
    EXPECT_EQ (edited.gold, 0);
    EXPECT_GT (edited.green, 200) << "the framework's own background while editing";
}

// Paints the switch by calling paintButton directly, so hover and mouse-down are plain arguments
// and need no mouse.
class SwitchDrawingTest : public ::testing::Test
{
protected:
    SwitchDrawingTest() { limiterSwitch.setBounds (0, 0, 60, 30); }

    juce::Image render (bool highlighted = false, bool down = false)
    {
        auto image = canvas (60, 30);
        juce::Graphics g (image);
        limiterSwitch.paintButton (g, highlighted, down);
        return image;
    }

    // Width of the lettering's ink and the colour of its brightest pixel.
    static std::pair<int, juce::Colour> lettering (const juce::Image& image)
    {
        // Starting from an empty span, the first bright pixel sets both ends. With none found the
        // width is -1 - 60 + 1 = -60 and the colour stays transparent black.
        int left = 60, right = -1;
        juce::Colour brightest;

        // The window starts at column 17 to leave out the lamp, whose centre is near x 11.65, and
        // keeps clear of the outline.
        for (int y = 6; y < 24; ++y)
            for (int x = 17; x < 57; ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (c.getBrightness() > 0.6f)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);

                    if (c.getBrightness() > brightest.getBrightness())
                        brightest = c;
                }
            }

        return { right - left + 1, brightest };
    }

    LimiterSwitch limiterSwitch;
};

// Sets the toggle state and onAmount apart from each other to show that the word depends on the
// first and its colour on the second.
TEST_F (SwitchDrawingTest, WordFollowsTheStateAtOnceAndColoursFollowOnAmount)
{
    limiterSwitch.setToggleState (true, juce::dontSendNotification);
    limiterSwitch.onAmount = 1.0f;
    const auto [onWidth, onInk] = lettering (render());

    limiterSwitch.setToggleState (false, juce::dontSendNotification);
    limiterSwitch.onAmount = 0.0f;
    const auto [offWidth, offInk] = lettering (render());

    EXPECT_GT (offWidth, onWidth + 3) << "OFF is wider than ON";
    // Red minus blue measures warmth: large for amber lettering, small for near-neutral lettering.
    EXPECT_GT (onInk.getRed() - onInk.getBlue(), 60) << "warm lettering when lit";
    EXPECT_LT (offInk.getRed() - offInk.getBlue(), 40) << "pale lettering when off";

    // Switched on but not yet faded in: ON, still in the pale colour.
    limiterSwitch.setToggleState (true, juce::dontSendNotification);
    const auto [fadingWidth, fadingInk] = lettering (render());
    EXPECT_NEAR (fadingWidth, onWidth, 2);
    EXPECT_LT (fadingInk.getRed() - fadingInk.getBlue(), 40);

    // The stored button text is never drawn.
    for (bool on : { false, true })
    {
        limiterSwitch.setToggleState (on, juce::dontSendNotification);
        limiterSwitch.setButtonText ({});
        const auto withoutText = render();
        limiterSwitch.setButtonText ("Limiter");
        EXPECT_TRUE (imagesEqual (render(), withoutText)) << on;
    }
}

// Checks the lamp's colour at three stages of the fade, including the exact midpoint, then the
// glow around it about 3 px left of the lamp's centre.
TEST_F (SwitchDrawingTest, LampAndHaloFollowOnAmount)
{
    // Bezel (0.7, 0.7, 58.6, 28.6), cap shrunk by 1.5: lamp at
    // (2.2 + 0.17 * 55.6, 15) = (11.65, 15).
    const juce::Colour dark (0xff645342), lit (0xffffd484);
    const std::pair<float, juce::Colour> cases[] {
        { 0.0f, dark }, { 0.5f, dark.interpolatedWith (lit, 0.5f) }, { 1.0f, lit },
    };

    for (auto [amount, colour] : cases)
    {
        limiterSwitch.onAmount = amount;
        EXPECT_LE (colourDistance (render().getPixelAt (11, 14), colour), 2) << amount;
    }

    limiterSwitch.onAmount = 0.0f;
    const auto haloOff = render().getPixelAt (8, 14);
    limiterSwitch.onAmount = 1.0f;
    const auto haloOn = render().getPixelAt (8, 14);
    EXPECT_GT (haloOn.getRed() - haloOff.getRed(), 40);
}

// Tells the press depths apart by how much of the lit lamp has moved into a row below its centre.
TEST_F (SwitchDrawingTest, CapSinksWhenHeldAndHoverThickensTheOutline)
{
    limiterSwitch.onAmount = 1.0f;

    // The lamp moves down with the cap: 1.2 px per unit of press depth.
    auto lampRowSum = [this] (const juce::Image& image, int y)
    {
        juce::ignoreUnused (this);
        int sum = 0;
        for (int x = 9; x < 15; ++x)
            sum += image.getPixelAt (x, y).getRed();
        return sum;
    };

    const auto up = render (false, false);
    const auto held = render (false, true);
    limiterSwitch.pressAmount = 1.0f;
    const auto pressed = render (false, false);

    EXPECT_GT (lampRowSum (held, 17), lampRowSum (up, 17));
    // Holding the button alone gives a depth between rest and full press, so both comparisons are
    // strict.
    EXPECT_GT (lampRowSum (pressed, 17), lampRowSum (held, 17));
    EXPECT_TRUE (imagesEqual (render (false, true), pressed)) << "press depth is the larger of the two";

    limiterSwitch.pressAmount = 0.0f;
    const auto plain = render (false, false);
    const auto hovered = render (true, false);
    EXPECT_FALSE (imagesEqual (plain, hovered));
    // Hover only touches the outline: the lamp and the middle of the face stay.
    EXPECT_EQ (plain.getPixelAt (11, 14), hovered.getPixelAt (11, 14));
}

// Lamp at full so that its halo would show if an empty switch painted anything.
TEST_F (SwitchDrawingTest, EmptySwitchDrawsNothing)
{
    limiterSwitch.setBounds (0, 0, 0, 0);
    limiterSwitch.onAmount = 1.0f;
    EXPECT_TRUE (imagesEqual (render(), canvas (60, 30)));
}

// Probes points inside and outside the mark on a transparent image, where an alpha of 0 proves
// that a pixel was not painted.
TEST (BrandMark, FillsAHollowedHalfDiscBesideAPill)
{
    // Height 160 at (20, 20): r 80, centre (100, 100). The width passed in is ignored.
    const juce::Colour ink (0xffd4b483);
    auto image = makeFilledImage (220, 200, juce::Colours::transparentBlack);
    {
        juce::Graphics g (image);
        drawBrandMark (g, { 20.0f, 20.0f, 5.0f, 160.0f }, ink);
    }

    struct Probe
    {
        int x, y;
        bool filled;
        const char* where;
    };

    // Distances are measured from pixel centres to (100, 100). For example (95, 24) is about 75.6
    // px away and so inside the radius of 80, while (30, 28) is about 99.7 px away and outside.
    const Probe probes[] {
        { 24, 100, true, "left edge of the half disc" },
        { 50, 100, true, "body of the half disc" },
        { 95, 24, true, "top, just left of the straight side" },
        { 95, 175, true, "bottom, just left of the straight side" },
        { 80, 100, false, "the hollow" },
        { 97, 70, false, "the hollow near its top" },
        { 15, 100, false, "left of the area" },
        { 30, 28, false, "outside the top-left curve" },
        { 110, 100, false, "gap between half disc and bar" },
        { 104, 30, false, "right of the straight side" },
        { 146, 100, true, "middle of the bar" },
        { 146, 66, true, "bar near its top" },
        { 146, 55, false, "above the bar" },
        { 146, 145, false, "below the bar" },
        { 127, 61, false, "the bar's rounded corner" },
        { 172, 100, false, "right of the bar" },
    };

    for (const auto& p : probes)
    {
        const auto c = image.getPixelAt (p.x, p.y);
        if (p.filled)
            EXPECT_EQ (c, ink) << p.where;
        else
            EXPECT_EQ (c.getAlpha(), 0) << p.where;
    }

    // Nothing beyond a square of the area's height.
    for (int y = 0; y < 200; ++y)
        for (int x = 181; x < 220; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    // Zero height must draw nothing although the width is 20, since the height alone sets the
    // mark's size.
    auto empty = makeFilledImage (40, 40, juce::Colours::transparentBlack);
    {
        juce::Graphics g (empty);
        drawBrandMark (g, { 10.0f, 10.0f, 20.0f, 0.0f }, ink);
    }
    EXPECT_TRUE (imagesEqual (empty, makeFilledImage (40, 40, juce::Colours::transparentBlack)));
}
