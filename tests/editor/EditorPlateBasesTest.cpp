// What the animated plates start from on each frame, and how much of a plate
// a frame repaints: the Vessa lamps' unchanging parts are drawn once into the
// plate's base, before the turning reels, only where the reels cannot reach
// them; the Krisp, Lumo and Mireth plates repaint only what their waveform,
// sun or sparks can reach.
#include "EditorFixture.h"

#include "EditorPictures.h"

namespace
{
    // Music-like display state with the section s fully on.
    void playing (EditorRig& rig, int s, float v)
    {
        rig.sectionDial (s).enabledAmount = 1.0f;
        rig.sectionDial (s).valueAmount = v;
        rig.editor->levelShown = 0.8f;
        rig.editor->levelRise = 0.3f;
        rig.editor->lampPulse = 0.6f;
        rig.editor->reelAngle = 2.4f;
    }

    struct EditionSize { int edition, width, height; };

    const EditionSize vessaShowing[] { { vessaEdition, 330, 440 }, { vessaEdition, 240, 320 }, { vessaEdition, 660, 880 },
                                       { fullEdition, 1200, 400 }, { fullEdition, 1920, 640 }, { fullEdition, 820, 273 } };
}

TEST (EditorPlateBases, VisibleRadiusIsTheFurthestNonClearPixelCentre)
{
    EXPECT_EQ (visibleRadius ({}), 0.0f);
    EXPECT_EQ (visibleRadius (juce::Image (juce::Image::ARGB, 9, 7, true)), 0.0f);

    struct Case { int x, y; float expected; };

    // A 10 x 8 picture (centre (5, 4)) with one barely visible pixel.
    for (const auto& c : { Case { 5, 4, std::sqrt (0.5f) }, Case { 0, 0, std::hypot (4.5f, 3.5f) },
                           Case { 9, 3, std::hypot (4.5f, 0.5f) }, Case { 2, 7, std::hypot (2.5f, 3.5f) } })
    {
        juce::Image picture (juce::Image::ARGB, 10, 8, true);
        picture.setPixelAt (c.x, c.y, juce::Colour (0x01000000));
        EXPECT_FLOAT_EQ (visibleRadius (picture), c.expected) << c.x << ", " << c.y;
    }
}

// With the lamps' unchanging parts in the base, the Vessa plate shows what
// drawing the whole lamps over the turned reels on every frame shows, at any
// reel angle and lamp brightness: a base drawn for another size or enabled
// amount, a lamp left out or lit twice, or a reel drawn over a lamp's base
// changes pixels.
TEST (EditorPlateBases, TheVessaLampsInTheBaseShowWhatDrawingThemWholeShows)
{
    for (const auto& c : vessaShowing)
    {
        SCOPED_TRACE (juce::String (c.edition) + " at " + juce::String (c.width) + "x" + juce::String (c.height));
        EditorRig rig (c.edition);
        rig.editor->setSize (c.width, c.height);
        playing (rig, 1, 0.7f);

        // The artwork's reels stay clear of the lamps at every size.
        EXPECT_TRUE (rig.editor->lampsClearOfReels());
        const auto plate = rig.editor->plateRects[1];

        for (const float angle : { 0.0f, 0.7854f, 2.4f, 4.1f })
            for (const float level : { 0.0f, 0.35f, 1.0f })
            {
                rig.editor->reelAngle = angle;
                rig.editor->levelShown = level;
                rig.editor->lampsInPlateBase = false;
                const auto whole = rig.render (plate);
                rig.editor->lampsInPlateBase = true;
                EXPECT_TRUE (imagesEqual (rig.render (plate), whole)) << "angle " << angle << ", level " << level;
            }

        // After the base was drawn: switched half off and on again, resized.
        rig.sectionDial (1).enabledAmount = 0.5f;
        rig.render (plate);
        rig.sectionDial (1).enabledAmount = 1.0f;
        rig.editor->setSize (c.width + 30, c.height + 10);
        const auto moved = rig.editor->plateRects[1];
        rig.editor->lampsInPlateBase = false;
        const auto whole = rig.render (moved);
        rig.editor->lampsInPlateBase = true;
        EXPECT_TRUE (imagesEqual (rig.render (moved), whole));
    }
}

// Reels whose pictures reach into their corners can turn over the lamps:
// then the lamps are drawn whole after the reels, as before.
TEST (EditorPlateBases, ReelsThatCanReachTheLampsKeepTheLampsOutOfTheBase)
{
    EditorRig rig (vessaEdition);
    rig.editor->setSize (330, 440);
    playing (rig, 1, 0.7f);

    for (size_t i = 0; i < 2; ++i)
    {
        const auto& reel = rig.editor->reelImages[i];
        rig.editor->reelImages[i] = makeFilledImage (reel.getWidth(), reel.getHeight(), juce::Colour (0xff6a5a4a));
        rig.editor->reelReach[i] = visibleRadius (rig.editor->reelImages[i]);
    }

    EXPECT_FALSE (rig.editor->lampsClearOfReels());
    EXPECT_FALSE (rig.editor->vessaBaseHoldsLamps());

    // Turned by 45 degrees the squares' corners cover the lamps' top rows.
    rig.editor->reelAngle = 0.7854f;
    const auto plate = rig.editor->plateRects[1];
    const auto drawn = rig.render (plate);
    rig.editor->lampsInPlateBase = false;
    EXPECT_TRUE (imagesEqual (drawn, rig.render (plate)));
}

// Whatever the waveform, the strokes and the baseline stay inside the area a
// Krisp frame repaints; outside it the plate shows what lies beneath.
TEST (EditorPlateBases, TheKrispWaveStaysInsideTheAreaItsFramesRepaint)
{
    for (const auto& c : { EditionSize { krispEdition, 330, 440 }, EditionSize { krispEdition, 660, 880 },
                           EditionSize { krispEdition, 240, 320 }, EditionSize { fullEdition, 1200, 400 },
                           EditionSize { fullEdition, 820, 273 } })
    {
        SCOPED_TRACE (juce::String (c.edition) + " at " + juce::String (c.width) + "x" + juce::String (c.height));
        EditorRig rig (c.edition);
        rig.editor->setSize (c.width, c.height);
        playing (rig, 3, 1.0f);

        const auto plate = rig.editor->plateRects[3];
        const auto area = rig.editor->krispWaveArea();
        EXPECT_TRUE (plate.contains (area));
        EXPECT_LT (area.getHeight(), plate.getHeight());

        rig.editor->levelShown = 0.0f;
        const auto quiet = rig.render (plate);
        rig.editor->levelShown = 1.0f;
        auto& history = rig.editor->historyCopy;

        // Full swings at the steepest (every other sample), a lone spike at
        // each extreme, and a square wave.
        for (int shape = 0; shape < 3; ++shape)
        {
            for (size_t i = 0; i < history.size(); ++i)
                history[i] = shape == 0 ? (i % 2 == 0 ? 1.0f : -1.0f)
                           : shape == 1 ? (i == 128 ? 1.0f : i == 140 ? -1.0f : 0.0f)
                                        : ((i / 16) % 2 == 0 ? 0.9f : -0.9f);

            const auto loud = rig.render (plate);
            int changedOutside = 0, changedInside = 0;

            for (int y = plate.getY(); y < plate.getBottom(); ++y)
                for (int x = plate.getX(); x < plate.getRight(); ++x)
                    if (loud.getPixelAt (x, y) != quiet.getPixelAt (x, y))
                        ++(area.contains (x, y) ? changedInside : changedOutside);

            EXPECT_EQ (changedOutside, 0) << "shape " << shape;
            EXPECT_GT (changedInside, 0) << "shape " << shape;
        }

        // Switching off draws "OFF" across the plate: then all of it repaints.
        rig.sectionDial (3).enabledAmount = 0.5f;
        EXPECT_EQ (rig.editor->krispWaveArea(), plate);
    }
}

TEST (EditorPlateBases, AKrispFrameWithMusicRepaintsOnlyTheWaveBand)
{
    EditorRig rig (krispEdition);
    rig.editor->setSize (330, 440);
    rig.setParameter (sectionTable[3].knobId, 0.7f);
    rig.setParameter (sectionTable[3].enableId, 1.0f);

    for (int i = 0; i < 30; ++i)
    {
        rig.publish (0.3f + 0.01f * (float) (i % 5), 0.05f, 0.05f, 0.05f, -1.0f, 112.0f);
        rig.tick();
    }

    auto& repaints = rig.recordRepaints();
    rig.publish (0.2f, 0.05f, 0.05f, 0.05f, -1.0f, 112.0f);
    rig.tick();

    EXPECT_TRUE (repaints.saw (rig.editor->krispWaveArea()));
    EXPECT_FALSE (repaints.saw (rig.editor->plateRects[3]));
}

namespace
{
    // The pixels of plate s that its drawing changes, against the plate left
    // undrawn; counts those outside area.
    struct Changes { int inside = 0, outside = 0; };

    Changes changesOutside (EditorRig& rig, int s, juce::Rectangle<int> area)
    {
        const auto plate = rig.editor->plateRects[(size_t) s];
        const auto drawn = rig.render (plate);
        rig.editor->plateRects[(size_t) s] = {};
        const auto beneath = rig.render (plate);
        rig.editor->plateRects[(size_t) s] = plate;

        Changes changes;

        for (int y = plate.getY(); y < plate.getBottom(); ++y)
            for (int x = plate.getX(); x < plate.getRight(); ++x)
                if (drawn.getPixelAt (x, y) != beneath.getPixelAt (x, y))
                    ++(area.contains (x, y) ? changes.inside : changes.outside);

        return changes;
    }

    const EditionSize lumoShowing[] { { lumoEdition, 330, 440 }, { lumoEdition, 660, 880 }, { fullEdition, 1200, 400 },
                                      { fullEdition, 820, 273 } };
    const EditionSize mirethShowing[] { { mirethEdition, 330, 440 }, { mirethEdition, 240, 320 }, { fullEdition, 1200, 400 },
                                        { fullEdition, 1920, 640 } };
}

// The turned sun at its largest reach (a quarter turn's diagonal), its
// brightest glow and its spots stay inside the area a Lumo frame repaints.
TEST (EditorPlateBases, TheLumoSunStaysInsideTheAreaItsFramesRepaint)
{
    for (const auto& c : lumoShowing)
        for (const float v : { 0.2f, 0.7f, 1.0f })
        {
            SCOPED_TRACE (juce::String (c.edition) + " at " + juce::String (c.width) + "x" + juce::String (c.height) + " v " + juce::String (v));
            EditorRig rig (c.edition);
            rig.editor->setSize (c.width, c.height);
            playing (rig, 2, v);
            rig.editor->highShown = 1.0f;

            const auto area = rig.editor->lumoSunArea();
            EXPECT_TRUE (rig.editor->plateRects[2].contains (area));

            for (const float angle : { 0.0f, 0.7854f, 2.2f })
            {
                rig.editor->sunAngle = angle;
                rig.editor->lumoFrame = 29.5f;
                rig.editor->sunspotAngle = angle;
                const auto changes = changesOutside (rig, 2, area);
                EXPECT_EQ (changes.outside, 0) << "angle " << angle;
                EXPECT_GT (changes.inside, 0) << "angle " << angle;
            }

            rig.sectionDial (2).enabledAmount = 0.5f;
            EXPECT_EQ (rig.editor->lumoSunArea(), rig.editor->plateRects[2]);
        }
}

// The Mireth sparks stay inside the area found for the state, the painter
// notes where it drew them, and a tick repaints both what was drawn and what
// the new state draws, so that no spark is left behind when the sphere
// turns, swells with the beat or shrinks.
TEST (EditorPlateBases, AMirethFrameRepaintsWhereTheSparksWereAndWhereTheyGo)
{
    for (const auto& c : mirethShowing)
    {
        SCOPED_TRACE (juce::String (c.edition) + " at " + juce::String (c.width) + "x" + juce::String (c.height));
        EditorRig rig (c.edition);
        rig.editor->setSize (c.width, c.height);

        for (const float pulse : { 0.0f, 0.9f })
            for (const float angle : { 0.3f, 1.9f, 4.0f })
            {
                playing (rig, 4, 1.0f);
                rig.editor->beatPulse = pulse;
                rig.editor->mirethAngle = angle;

                const auto area = rig.editor->mirethSparksArea();
                EXPECT_LT (area.getWidth() * area.getHeight(), rig.editor->plateRects[4].getWidth() * rig.editor->plateRects[4].getHeight());
                rig.editor->mirethSparksShown = {};
                const auto changes = changesOutside (rig, 4, area);
                EXPECT_EQ (changes.outside, 0) << "pulse " << pulse << ", angle " << angle;
                EXPECT_GT (changes.inside, 0);
                EXPECT_TRUE (rig.editor->mirethSparksShown.contains (area.getIntersection (rig.editor->plateRects[4])));
            }

        // Drawn with a big pulse, then ticked into a quiet state: the tick
        // repaints the big sphere's area too, and forgets it.
        rig.setParameter (sectionTable[4].knobId, 1.0f);
        rig.setParameter (sectionTable[4].enableId, 1.0f);
        rig.tickFor (600.0);
        playing (rig, 4, 1.0f);
        rig.editor->beatPulse = 0.9f;
        rig.editor->mirethSparksShown = {};
        rig.render (rig.editor->plateRects[4]);
        const auto shown = rig.editor->mirethSparksShown;
        rig.editor->beatPulse = 0.0f;
        rig.editor->levelShown = 0.0f;

        auto& repaints = rig.recordRepaints();
        rig.tick();
        bool covered = false;

        for (const auto& r : repaints.areas)
            covered = covered || (r.contains (shown) && r.contains (rig.editor->mirethSparksArea()));

        EXPECT_TRUE (covered);
        EXPECT_TRUE (rig.editor->mirethSparksShown.isEmpty());
    }
}
