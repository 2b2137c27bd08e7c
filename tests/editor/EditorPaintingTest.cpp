/*
 * Renders the editor into images and judges the pixels. The tests write the state the painter
 * reads, such as enabledAmount, onAmount or cardClock, straight into the editor and its controls
 * and render without a tick in between, so a picture depends on the values set and not on elapsed
 * time. Expected colours are either fixed or blended from another render with over, and compared
 * within a small colourDistance to absorb rounding. Many renders are clipped to the area under
 * test, and pixels should be read only inside that area.
 */
#include "EditorFixture.h"

#include "LimiterSwitch.h"

namespace
{
    juce::Point<int> designPoint (const VelmarEditor& editor, int x, int y)
    {
        // A rectangle of no size goes through the same scaling and rounding as the artwork, so the
        // point lands where the painter puts that spot.
        return editor.mapDesignRect (x, y, 0, 0).getPosition();
    }

    // The pixel inside area closest to colour, and how close it is.
    int closestDistance (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        // Returned unchanged when the area misses the image, so a check for a close match then
        // fails instead of passing by accident.
        int best = 1000;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = std::min (best, colourDistance (image.getPixelAt (x, y), colour));

        return best;
    }

    // The largest value of one channel inside area.
    int channelMax (const juce::Image& image, juce::Rectangle<int> area, juce::uint8 (juce::Colour::*channel)() const)
    {
        // The maximum tells something about lettering only where nothing else in the area is
        // brighter in that channel.
        int best = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = std::max (best, (int) (image.getPixelAt (x, y).*channel)());

        return best;
    }
}

TEST (EditorPainting, ADisabledSectionIsVeiledAndItsNameGreyedInBothLayouts)
{
    struct Case { int edition; float veil; juce::Point<int> designSpot; };

    // A spot inside the Mireth column, below its plate and beside its knob.
    for (const auto& c : { Case { mirethEdition, 0.8f, { 1400, 545 } }, Case { fullEdition, 0.65f, { 1400, 545 } } })
    {
        EditorRig rig (c.edition);
        auto& dial = rig.sectionDial (4);
        const auto spot = designPoint (*rig.editor, c.designSpot.x, c.designSpot.y);
        auto band = rig.editor->mapDesignRect (EditorDesign::sections[4].labelBand);

        // The section editions draw the name lower than its design band, by a share of the width:
        // 0.025 * 330 = 8.25 -> 8 pixels at the default size.
        if (c.edition >= 0)
            band = band.translated (0, (int) std::nearbyint (0.025f * (float) rig.editor->getWidth()));

        dial.enabledAmount = 1.0f;
        const auto on = rig.render();
        dial.enabledAmount = 0.0f;
        const auto off = rig.render();
        SCOPED_TRACE (c.edition);

        // The veil is blended over the pixel as it looks when enabled. A channel of 169 under 0x45
        // = 69 becomes 0.2 * 169 + 0.8 * 69 = 89 at 0.8, and 0.35 * 169 + 0.65 * 69 = 104 at 0.65.
        EXPECT_LE (colourDistance (off.getPixelAt (spot.x, spot.y),
                                   over (on.getPixelAt (spot.x, spot.y), juce::Colour (0xff454545), c.veil)), 2);

        EXPECT_LE (closestDistance (on, band, juce::Colour (0xfff9e6c6)), 3);
        EXPECT_LE (closestDistance (off, band, juce::Colour (0xffa7a29a)), 3);
        // The grey could be present beside the bright lettering, so the bright colour must also be
        // gone.
        EXPECT_GT (closestDistance (off, band, juce::Colour (0xfff9e6c6)), 20);
    }
}

TEST (EditorPainting, TheMeterLightsItsSegmentsOnlyWithTheLimiterOn)
{
    EditorRig rig (fullEdition);
    auto& editor = *rig.editor;
    const auto meter = editor.meterRect;

    auto renderMeter = [&] (float on, float reduction)
    {
        editor.limiterSwitch->onAmount = on;
        editor.reductionShown = reduction;
        return rig.render (meter);
    };

    // Centre of segment i, as the meter lays them out from the bottom.
    const float step = 0.86f * (float) meter.getHeight() / 14.0f;
    // Horizontally 0.21 plus half of 0.58 is the middle of the meter. Vertically the column ends
    // at 0.93 of the height and i counts upwards: in a meter 100 high the step is 6.14, and
    // segment 0 is centred at 93 - 3.07 = 89.93.
    auto segment = [&] (int i)
    {
        return juce::Point<int> ((int) (meter.getX() + 0.21f * meter.getWidth() + 0.29f * meter.getWidth()),
                                 (int) (meter.getY() + 0.07f * meter.getHeight() + 0.86f * meter.getHeight()
                                        - ((float) i + 0.5f) * step));
    };

    const auto offQuiet = renderMeter (0.0f, 0.0f);
    const auto offLoud = renderMeter (0.0f, 0.5f);
    // While the limiter is off, the reduction must not influence a single pixel of the meter.
    EXPECT_TRUE (sameInside (offQuiet, offLoud, meter));

    // Off: unlit segments at opacity 0.45 over the meter's face.
    const auto segmentCentre = editor.meterUnlit.getPixelAt (editor.meterUnlit.getWidth() / 2, editor.meterUnlit.getHeight() / 2);
    const auto p = segment (5);
    EXPECT_LE (colourDistance (offQuiet.getPixelAt (p.x, p.y), over (juce::Colour (0xff382519), segmentCentre, 0.45f)), 2);

    // On at 0.25: 14 * 0.525 = 7.35 segments lit.
    const auto unlit = renderMeter (1.0f, 0.0f);
    const auto allLit = renderMeter (1.0f, 1.0f);
    const auto partly = renderMeter (1.0f, 0.25f);

    // With 7.35 segments lit, 0 to 6 match the fully lit picture, 7 is lit by 0.35 and must differ
    // from both references, and 8 to 13 match the unlit one.
    for (int i = 0; i < 14; ++i)
    {
        const auto q = segment (i);
        const auto colour = partly.getPixelAt (q.x, q.y);
        SCOPED_TRACE (i);

        if (i < 7)
            EXPECT_EQ (colour, allLit.getPixelAt (q.x, q.y));
        else if (i == 7)
            EXPECT_TRUE (colour != allLit.getPixelAt (q.x, q.y) && colour != unlit.getPixelAt (q.x, q.y));
        else
            EXPECT_EQ (colour, unlit.getPixelAt (q.x, q.y));
    }

    // The top segment is the red one.
    const auto top = segment (13);
    const auto red = allLit.getPixelAt (top.x, top.y), amber = allLit.getPixelAt (segment (12).x, segment (12).y);
    // The lead of red over green compares hue, so a segment that is merely brighter would not
    // pass.
    EXPECT_GT (red.getRed() - red.getGreen(), amber.getRed() - amber.getGreen());
}

TEST (EditorPainting, TheLimiterPanelIsShadedWhileTheLimiterIsOff)
{
    EditorRig rig (fullEdition);
    auto& editor = *rig.editor;
    const auto spot = designPoint (editor, 1700, 545);   // inside the panel, below the faders

    editor.limiterSwitch->onAmount = 1.0f;
    const auto on = rig.render();
    editor.limiterSwitch->onAmount = 0.0f;
    const auto off = rig.render();

    // With the limiter off, a red channel of 200 becomes 0.61 * 200 + 0.39 * 39 = 137.
    EXPECT_LE (colourDistance (off.getPixelAt (spot.x, spot.y),
                               over (on.getPixelAt (spot.x, spot.y), juce::Colour (0xff272622), 0.39f)), 2);
}

TEST (EditorPainting, TheCardShowsBothPicturesMidFlipAndOnlyTheBackAfterwards)
{
    EditorRig rig (fullEdition);
    auto& editor = *rig.editor;
    // Plain red and plain blue stand in for the pictures, so a pixel's channels reveal which side
    // it came from even after shading.
    editor.cardFace = makeFilledImage (500, 700, juce::Colour (0xffff0000));
    editor.cardBack = makeFilledImage (256, 358, juce::Colour (0xff0000ff));
    const auto panel = editor.mapDesignRect (EditorDesign::cardPanel);

    auto renderAt = [&] (float clock)
    {
        editor.cardClock = clock;
        return rig.render (panel);
    };

    // One pixel with a lead above 80 is enough for true, so false means that no pixel in the whole
    // panel shows that picture.
    auto shows = [&] (const juce::Image& image, bool redPicture)
    {
        for (int y = panel.getY(); y < panel.getBottom(); ++y)
            for (int x = panel.getX(); x < panel.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const int lead = redPicture ? c.getRed() - c.getBlue() : c.getBlue() - c.getRed();

                if (lead > 80)
                    return true;
            }

        return false;
    };

    const auto face = renderAt (10.0f);
    EXPECT_TRUE (shows (face, true));
    EXPECT_FALSE (shows (face, false));

    const auto midFlip = renderAt (20.2f);
    EXPECT_TRUE (shows (midFlip, true));
    EXPECT_TRUE (shows (midFlip, false));

    const auto late = renderAt (20.288f);
    // The face is already gone here, although the card goes on moving until 20.64.
    EXPECT_FALSE (shows (late, true));
    EXPECT_TRUE (shows (late, false));

    // Still moving until 20.64, at rest afterwards.
    EXPECT_FALSE (sameInside (renderAt (20.5f), renderAt (22.0f), panel));
    // Two different clocks giving the same pixels shows that nothing in the panel depends on the
    // clock while the card rests.
    EXPECT_TRUE (sameInside (renderAt (21.0f), renderAt (22.0f), panel));

    // And back to the face over the last 0.64 s.
    EXPECT_TRUE (shows (renderAt (24.6f), true));
}

TEST (EditorPainting, TheBadgeLetteringFollowsTheFlash)
{
    EditorRig rig (fullEdition);
    auto& editor = *rig.editor;
    const auto text = editor.mapDesignRect (EditorDesign::badgeText);

    // Blue separates the two states best: it falls from 0xab = 171 to 0x69 = 105, far more than
    // the tolerance of 6, while red changes by just 15.
    editor.badgeFlash = 0.0f;
    const auto calm = rig.render (text);
    editor.badgeFlash = 1.0f;
    const auto flash = rig.render (text);

    // Lettering 0xfff0ddab calm, 0xffffcc69 at full flash.
    EXPECT_NEAR (channelMax (calm, text, &juce::Colour::getBlue), 0xab, 6);
    EXPECT_NEAR (channelMax (flash, text, &juce::Colour::getBlue), 0x69, 6);
    EXPECT_LE (closestDistance (calm, text, juce::Colour (0xfff0ddab)), 4);
    EXPECT_LE (closestDistance (flash, text, juce::Colour (0xffffcc69)), 4);
}

TEST (EditorPainting, TheInputOutputLampTurnsRedWithTheOver)
{
    EditorRig rig (fullEdition);
    auto& editor = *rig.editor;
    const auto lamp = editor.mapDesignRect (EditorDesign::ioLamp);
    const auto centre = lamp.getCentre();

    editor.overLed = 0.0f;
    const auto amber = rig.render (lamp).getPixelAt (centre.x, centre.y);
    editor.overLed = 1.0f;
    const auto red = rig.render (lamp).getPixelAt (centre.x, centre.y);

    // Red stays equal while green drops below half, so the lamp changes its hue and is not simply
    // dimmed or brightened.
    EXPECT_EQ (red.getRed(), amber.getRed());
    EXPECT_LT (red.getGreen(), amber.getGreen() / 2);
}

TEST (EditorPainting, ASmallRepaintLeavesEverythingOutsideItsClipUntouched)
{
    EditorRig rig (fullEdition);
    const auto plate = rig.editor->plateRects[4];
    const auto image = rig.render (plate);

    // Nothing is drawn outside the clip, and the clipped area matches a full paint.
    const auto full = rig.render();
    EXPECT_TRUE (sameInside (image, full, plate));
    // The corner probe sits two pixels outside the plate, where a spill would show first; the next
    // one is far away. Alpha 0 means nothing was painted there.
    EXPECT_EQ (image.getPixelAt (plate.getX() - 2, plate.getY() - 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}
