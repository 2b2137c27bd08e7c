/*
 * Renders one plate at a time and measures what its painter adds. Most tests draw the plate twice,
 * with and without its rectangle in the editor, and take the box of differing pixels as the
 * plate's own picture. The tests write the dial amounts, level and angles straight into the editor
 * and call no tick, so each drawing depends on the values just set. Sizes are expected as
 * fractions of the plate, with a few pixels of tolerance.
 */
#include "EditorFixture.h"

namespace
{
    // The box around every pixel that differs between two images.
    juce::Rectangle<int> differenceBox (const juce::Image& a, const juce::Image& b)
    {
        // Starts as an inside-out box, so the first differing pixel sets all four sides.
        int left = a.getWidth(), top = a.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 1)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }

        // right and bottom are the last differing pixels, hence the + 1: a lone difference at (5,
        // 7) gives a box 1 x 1. A right still at -1 means nothing differed.
        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }

    // A plate of one edition drawn into a small image, with everything else
    // of the edition's painting left as it is; and the same plate with the
    // plate painter left out, to compare with.
    struct PlateRig : EditorRig
    {
        PlateRig (int edition, int section) : EditorRig (edition), s (section)
        {
            // The plate rectangle has to be read after this, since setSize calls resized() before
            // it returns.
            editor->setSize (edition < 0 ? 1200 : 330, edition < 0 ? 400 : 440);
            plate = editor->plateRects[(size_t) s];
            editor->levelShown = 0.0f;
            editor->beatPulse = 0.0f;
        }

        // Sets the shown amounts directly, without going through the parameters: e is how far the
        // section is on, v how far its knob is up.
        void set (float e, float v)
        {
            sectionDial (s).enabledAmount = e;
            sectionDial (s).valueAmount = v;
        }

        juce::Image draw()                  { return render (plate); }

        juce::Image drawWithoutPlate()
        {
            const auto kept = editor->plateRects[(size_t) s];
            // An empty rectangle leaves the plate painter nothing to draw, while render still gets
            // the rig's own copy of the area. The rectangle is put back afterwards, so draw() and
            // this method can be called in either order, as they are when both are arguments of
            // one call.
            editor->plateRects[(size_t) s] = {};
            auto image = render (plate);
            editor->plateRects[(size_t) s] = kept;
            return image;
        }

        int s;
        juce::Rectangle<int> plate;
    };
}

TEST (EditorPlates, ADisabledPlateShowsOffAndNoPicture)
{
    for (int s = 0; s < 5; ++s)
    {
        PlateRig rig (fullEdition, s);
        // Level, history and knob are all up, so a picture that ignored the switched-off section
        // would show in the box.
        rig.editor->levelShown = 0.5f;
        rig.editor->historyCopy.fill (0.3f);
        rig.set (0.0f, 1.0f);
        const auto box = differenceBox (rig.draw(), rig.drawWithoutPlate());
        SCOPED_TRACE (s);

        // Only the legend differs: a small box around the plate's centre in 0xffa9a9a9.
        ASSERT_FALSE (box.isEmpty());
        EXPECT_LT (box.getHeight(), 0.05f * 400);
        EXPECT_LT (box.getWidth(), 0.35f * rig.plate.getWidth());
        EXPECT_NEAR (box.getCentreX(), rig.plate.getCentreX(), 2);
        EXPECT_NEAR (box.getCentreY(), rig.plate.getCentreY(), 2);

        int best = 1000;
        const auto image = rig.draw();

        // Smoothed glyph edges blend with the background, so only the closest pixel has to match
        // the legend's colour.
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                best = std::min (best, colourDistance (image.getPixelAt (x, y), juce::Colour (0xffa9a9a9)));

        EXPECT_LE (best, 4);
    }
}

TEST (EditorPlates, WithTheKnobAtZeroSparksAndSunAreGoneWhileBaselineAndGormRemain)
{
    {
        PlateRig mireth (mirethEdition, 4);
        mireth.set (1.0f, 0.0f);
        EXPECT_TRUE (differenceBox (mireth.draw(), mireth.drawWithoutPlate()).isEmpty());
    }
    {
        PlateRig lumo (lumoEdition, 2);
        lumo.set (1.0f, 0.0f);
        EXPECT_TRUE (differenceBox (lumo.draw(), lumo.drawWithoutPlate()).isEmpty());
    }
    {
        // Krisp: only the baseline row at the plate's centre line.
        PlateRig krisp (krispEdition, 3);
        krisp.set (1.0f, 0.0f);
        const auto box = differenceBox (krisp.draw(), krisp.drawWithoutPlate());
        ASSERT_FALSE (box.isEmpty());
        EXPECT_EQ (box.getHeight(), 1);
        // nearbyint rounds a half to the even row by default: a centre at 100.5 gives row 100, one
        // at 101.5 row 102.
        EXPECT_EQ (box.getY(), (int) std::nearbyint (krisp.plate.toFloat().getCentreY()));
        EXPECT_NEAR (box.getWidth(), 0.93f * krisp.plate.getWidth(), 2);
    }
    {
        // Gorm: the picture at 64 % x 84 % of the plate, opacity 0.22.
        PlateRig gorm (gormEdition, 0);
        // A plain white picture makes the centre pixel a simple blend at 0.22. It is also square,
        // so the box below shows that it is stretched to the plate's proportions.
        gorm.editor->gormPicture = makeFilledImage (64, 64, juce::Colours::white);
        gorm.set (1.0f, 0.0f);
        const auto drawn = gorm.draw();
        const auto box = differenceBox (drawn, gorm.drawWithoutPlate());
        EXPECT_NEAR (box.getWidth(), 0.64f * gorm.plate.getWidth(), 2);
        EXPECT_NEAR (box.getHeight(), 0.84f * gorm.plate.getHeight(), 2);

        const auto centre = gorm.plate.getCentre();
        EXPECT_LE (colourDistance (drawn.getPixelAt (centre.x, centre.y),
                                   over (gorm.drawWithoutPlate().getPixelAt (centre.x, centre.y), juce::Colours::white, 0.22f)),
                   2);
    }
}

TEST (EditorPlates, AQuietKrispPlateShowsOnlyItsBaseline)
{
    PlateRig rig (krispEdition, 3);
    rig.set (1.0f, 0.7f);

    for (size_t i = 0; i < rig.editor->historyCopy.size(); ++i)
        rig.editor->historyCopy[i] = 0.5f * std::sin (0.2f * (float) i);

    // The history already holds a sine and the knob is up, so only the low level can be keeping
    // the waveform away.
    rig.editor->levelShown = 0.0029f;
    EXPECT_EQ (differenceBox (rig.draw(), rig.drawWithoutPlate()).getHeight(), 1);

    // Above the threshold the waveform is drawn across most of the band.
    rig.editor->levelShown = 0.4f;
    const auto box = differenceBox (rig.draw(), rig.drawWithoutPlate());
    EXPECT_GT (box.getHeight(), 0.3f * rig.plate.getHeight());
}

TEST (EditorPlates, MirethSparksSitOnAStretchedSphereBrightestOnTheNearSide)
{
    PlateRig rig (mirethEdition, 4);
    rig.set (1.0f, 1.0f);
    rig.editor->mirethAngle = 0.0f;
    const auto without = rig.drawWithoutPlate();
    const auto drawn = rig.draw();
    const auto box = differenceBox (drawn, without);
    const float h = (float) rig.plate.getHeight();

    // Radius 0.29 h vertically, 1.2 times that across, plus the sparks' own glow.
    const float glow = 2.28f * 0.028f * h;
    // The outermost sparks sit at yn = 1 - 1/72, not at the poles, and half a glow sticks out at
    // either end. With h = 300 that is 171.6 + 19.2, about 191 pixels, give or take 18.
    EXPECT_NEAR ((float) box.getHeight(), 2.0f * 0.29f * h * (1.0f - 1.0f / 72.0f) + glow, 0.06f * h);
    // The glow is taken off both sides first because the 1.2 stretch applies to the sparks'
    // positions, not to their glow.
    EXPECT_NEAR ((float) box.getWidth() - glow, 1.2f * ((float) box.getHeight() - glow), 0.12f * h);
    EXPECT_NEAR (box.getCentreX(), rig.plate.getCentreX(), 0.05f * h);
    EXPECT_NEAR (box.getCentreY(), rig.plate.getCentreY(), 0.05f * h);

    // The sparks of the near half (z > 0) outshine those of the far half:
    // compare the brightest pixel of each spark's core.
    float nearBrightness = 0.0f, farBrightness = 0.0f;
    const auto centre = rig.plate.toFloat().getCentre();

    for (int i = 0; i < 72; ++i)
    {
        // Works out each spark's place again: even steps in height, a golden-angle turn between
        // neighbours, and no rotation, which holds only while mirethAngle is 0.
        const float yn = 1.0f - 2.0f * ((float) i + 0.5f) / 72.0f;
        const float rn = std::sqrt (1.0f - yn * yn);
        const float th = 2.399963f * (float) i;
        const float z = rn * std::sin (th), xn = rn * std::cos (th);
        // Perspective: a spark at z = 1 is pushed out by 1.33, one at z = -1 pulled in to 0.8.
        const float P = 1.0f / (1.0f - 0.25f * z);
        const float t = 0.93f + 0.07f * std::sin (1.7f * (float) i);
        const int x = (int) (centre.x + xn * 0.29f * h * 1.2f * P * t);
        const int y = (int) (centre.y + yn * 0.29f * h * P * t);
        const float brightness = drawn.getPixelAt (x, y).getBrightness();
        // Sparks near the rim count for neither half. The spread is even, so both sums cover about
        // the same number of sparks and need no averaging.
        if (z > 0.3f)
            nearBrightness += brightness;
        else if (z < -0.3f)
            farBrightness += brightness;
    }

    EXPECT_GT (nearBrightness, 1.2f * farBrightness);

    // Turning the sphere moves the sparks.
    rig.editor->mirethAngle = 0.5f;
    EXPECT_FALSE (differenceBox (rig.draw(), drawn).isEmpty());
}

TEST (EditorPlates, VessaReelsTurnAndLampsFollowTheLevel)
{
    PlateRig rig (vessaEdition, 1);
    rig.set (1.0f, 1.0f);
    rig.editor->reelAngle = 0.0f;
    const auto still = rig.draw();

    rig.editor->reelAngle = 0.7f;
    const auto turned = rig.draw();
    // Both images include the plate, so the box holds only what the reel angle moved.
    const auto reelBox = differenceBox (still, turned);
    ASSERT_FALSE (reelBox.isEmpty());
    EXPECT_TRUE (rig.editor->mapDesignRect (617, 249, 256, 125).expanded (2).contains (reelBox));

    // The plate lamps light with the level.
    const auto lamp = rig.editor->mapDesignRect (EditorDesign::vessaLamps[0]);
    rig.editor->levelShown = 0.0f;
    const auto dark = rig.draw().getPixelAt (lamp.getCentreX(), lamp.getCentreY());
    rig.editor->levelShown = 1.0f;
    rig.editor->lampPulse = 1.0f;
    const auto lit = rig.draw().getPixelAt (lamp.getCentreX(), lamp.getCentreY());
    EXPECT_GT (lit.getBrightness(), dark.getBrightness() + 0.2f);
}

TEST (EditorPlates, LumoSunGrowsAndReddensWithAir)
{
    PlateRig rig (lumoEdition, 2);
    rig.set (1.0f, 0.2f);
    const auto small = differenceBox (rig.draw(), rig.drawWithoutPlate());
    rig.set (1.0f, 1.0f);
    const auto large = differenceBox (rig.draw(), rig.drawWithoutPlate());

    ASSERT_FALSE (small.isEmpty());
    EXPECT_GT (large.getHeight(), small.getHeight());

    const auto centre = rig.plate.getCentre();
    // The knob is still at 1.0 from the larger drawing.
    const auto hot = rig.draw().getPixelAt (centre.x, centre.y);
    EXPECT_GT (hot.getRed(), hot.getBlue() + 60);
}
