// The pictures the editor keeps between paints (the single-section panel,
// the Gorm pulse steps, the Lumo glow and turned frames): a copy must give
// what drawing afresh gives, and a change of size, knob, enabled amount or
// picture must redraw them.
#include "EditorFixture.h"

#include "CachedLayer.h"

namespace
{
    // A layer with what the editor's layers hold: an opaque fill, a gradient,
    // anti-aliased shapes, text and a scaled picture.
    void drawSample (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto r = area.toFloat();
        g.fillAll (juce::Colour (0xff22190f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffff1db), r.getTopLeft(),
                                                 juce::Colour (0xffb78c62), r.getBottomRight(), false));
        g.fillRoundedRectangle (r.reduced (3.3f), 7.7f);
        g.setColour (juce::Colour (0x99392515));
        g.fillEllipse (r.getX() + 5.25f, r.getY() + 4.5f, 17.3f, 11.1f);
        g.setFont (juce::Font (13.7f, juce::Font::bold));
        g.drawText ("MIRETH", area, juce::Justification::centred, true);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (0.6f);
        g.drawImage (makeDiscImage (40, juce::Colours::orange), r.withSizeKeepingCentre (23.4f, 19.9f));
    }

    juce::Image paintInto (int w, int h, std::function<void (juce::Graphics&)> paint, juce::Rectangle<int> clip = {})
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);

        if (! clip.isEmpty())
            g.reduceClipRegion (clip);

        paint (g);
        return image;
    }


    // The largest channel difference between two images inside area.
    int largestDifferenceInside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int largest = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                largest = std::max (largest, colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));

        return largest;
    }

    // Every section moving, as with music playing.
    void animate (EditorRig& rig, float e = 1.0f, float v = 0.7f)
    {
        auto& editor = *rig.editor;

        for (int s = 0; s < 5; ++s)
        {
            rig.sectionDial (s).enabledAmount = e;
            rig.sectionDial (s).valueAmount = v;
        }

        editor.levelShown = 0.55f;
        editor.levelRise = 0.2f;
        editor.lampPulse = 0.4f;
        editor.beatPulse = 0.3f;
        editor.gormPulse = 0.61f;
        editor.highShown = 0.37f;
        editor.lumoFrame = 29.4f;
        editor.sunAngle = 1.234f;
        editor.sunspotAngle = 0.3f;
        editor.reelAngle = 0.8f;
        editor.mirethAngle = 2.1f;

        for (size_t i = 0; i < editor.historyCopy.size(); ++i)
            editor.historyCopy[i] = 0.4f * std::sin (0.19f * (float) i);
    }

    struct EditionSizes { int edition; std::vector<juce::Point<int>> sizes; };

    const std::vector<EditionSizes> editionsAndSizes {
        { fullEdition, { { 1200, 400 }, { 1920, 640 }, { 820, 273 } } },
        { gormEdition, { { 330, 440 }, { 660, 880 } } },
        { vessaEdition, { { 330, 440 }, { 240, 320 } } },
        { lumoEdition, { { 330, 440 }, { 660, 880 } } },
        { krispEdition, { { 330, 440 } } },
        { mirethEdition, { { 330, 440 }, { 240, 320 } } },
    };
}

TEST (CachedLayer, ACopyGivesThePixelsOfDrawingDirectly)
{
    const juce::Rectangle<int> area (13, 7, 61, 43);
    const auto direct = paintInto (90, 60, [&] (juce::Graphics& g) { g.reduceClipRegion (area); drawSample (g, area); });

    CachedLayer layer;
    auto viaLayer = [&] (juce::Rectangle<int> clip)
    {
        return paintInto (90, 60, [&] (juce::Graphics& g) { layer.paint (g, { area }, [&] (juce::Graphics& l) { drawSample (l, area); }); },
                          clip);
    };

    EXPECT_TRUE (imagesEqual (viaLayer ({}), direct));

    // A later repaint of part of it copies that part only, without drawing again.
    const juce::Rectangle<int> part (30, 20, 11, 9);
    const auto partly = viaLayer (part);
    EXPECT_TRUE (sameInside (partly, direct, part));
    EXPECT_EQ (partly.getPixelAt (14, 8).getAlpha(), 0);
    EXPECT_EQ (layer.timesDrawn(), 1);
}

TEST (CachedLayer, ItIsDrawnAgainWhenWhatItShowsChanges)
{
    CachedLayer layer;
    juce::Image picture = makeFilledImage (4, 4, juce::Colours::red);
    CachedLayer::Key key { { 0, 0, 20, 10 }, { 0.5f }, picture.getPixelData() };
    int draws = 0;
    auto paint = [&] (const CachedLayer::Key& k)
    {
        paintInto (30, 20, [&] (juce::Graphics& g) { layer.paint (g, k, [&] (juce::Graphics&) { ++draws; }); });
    };

    paint (key);
    paint (key);
    EXPECT_EQ (draws, 1);
    EXPECT_TRUE (layer.isDrawnFor (key));

    auto moved = key;
    moved.area = { 1, 0, 20, 10 };
    auto resized = key;
    resized.area = { 0, 0, 21, 10 };
    auto otherState = key;
    otherState.state[0] = 0.51f;
    juce::Image otherPicture = makeFilledImage (4, 4, juce::Colours::red);
    auto replacedPicture = key;
    replacedPicture.picture = otherPicture.getPixelData();

    int expected = 1;

    for (const auto& changed : { moved, resized, otherState, replacedPicture })
    {
        paint (changed);
        EXPECT_EQ (draws, ++expected);
        EXPECT_FALSE (layer.isDrawnFor (key));
    }

    layer.clear();
    paint (replacedPicture);
    EXPECT_EQ (draws, ++expected);
}

TEST (CachedLayer, OnAScaledDeviceItIsDrawnAtTheDevicePixelSize)
{
    const juce::Rectangle<int> area (0, 0, 40, 30);
    juce::Image drawnInto;
    CachedLayer layer;
    juce::Image image (juce::Image::ARGB, 80, 60, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        layer.paint (g, { area }, [&] (juce::Graphics& l)
        {
            // A one-unit line: two device pixels wide when drawn at the device's size.
            l.fillAll (juce::Colours::black);
            l.setColour (juce::Colours::white);
            l.fillRect (10, 0, 1, 30);
        });
    }

    EXPECT_FALSE (layer.isDrawnFor ({ area }));   // drawn for scale 2, not 1
    EXPECT_EQ (image.getPixelAt (20, 30), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (21, 30), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (19, 30), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (22, 30), juce::Colours::black);
}

TEST (EditorCachedLayers, ARepaintOfAnyAreaMatchesTheSameAreaOfAFullPaint)
{
    juce::Random random (2207);

    for (const auto& c : editionsAndSizes)
        for (const auto size : c.sizes)
        {
            SCOPED_TRACE (juce::String (c.edition) + " at " + size.toString());
            EditorRig rig (c.edition);
            rig.editor->setSize (size.x, size.y);
            animate (rig);
            const auto full = rig.render();

            // The plates, the name bands across their tops, and areas anywhere.
            std::vector<juce::Rectangle<int>> areas;

            for (int s = 0; s < 5; ++s)
            {
                areas.push_back (rig.editor->plateRects[(size_t) s]);
                areas.push_back (rig.editor->mapDesignRect (EditorDesign::sections[(size_t) s].labelBand));
            }

            for (int i = 0; i < 12; ++i)
                areas.push_back (juce::Rectangle<int> (random.nextInt (size.x), random.nextInt (size.y),
                                                       1 + random.nextInt (size.x / 3), 1 + random.nextInt (size.y / 3)));

            for (const auto& area : areas)
            {
                const auto clipped = area.getIntersection (rig.editor->getLocalBounds());

                if (clipped.isEmpty())
                    continue;

                // The renderer starts a scaled picture's sampling where the
                // clip starts a row, which can move a channel by one step;
                // anything left out or drawn from a stale picture shows far more.
                SCOPED_TRACE (clipped.toString());
                EXPECT_LE (largestDifferenceInside (rig.render (clipped), full, clipped), 4);
            }
        }
}

TEST (EditorCachedLayers, AfterAResizeOrAChangeOfKnobOrSwitchThePixelsMatchAFreshEditor)
{
    for (const auto& c : editionsAndSizes)
    {
        SCOPED_TRACE (c.edition);
        EditorRig kept (c.edition);
        kept.editor->setSize (c.sizes.front().x, c.sizes.front().y);
        animate (kept);
        kept.render();     // fills the kept pictures at the first size

        struct Step { juce::Point<int> size; float e, v; };
        std::vector<Step> steps;

        for (const auto size : c.sizes)
            steps.push_back ({ size, 1.0f, 0.7f });

        const auto last = c.sizes.back();
        steps.push_back ({ last, 1.0f, 0.45f });   // the knob turned
        steps.push_back ({ last, 0.5f, 0.45f });   // half way through switching off
        steps.push_back ({ c.sizes.front(), 1.0f, 0.7f });

        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.size.toString() + " e " + juce::String (step.e) + " v " + juce::String (step.v));
            kept.editor->setSize (step.size.x, step.size.y);
            animate (kept, step.e, step.v);

            EditorRig fresh (c.edition);
            fresh.editor->setSize (step.size.x, step.size.y);
            animate (fresh, step.e, step.v);

            EXPECT_TRUE (imagesEqual (kept.render(), fresh.render()));
        }
    }
}

TEST (EditorCachedLayers, AReplacedPlatePictureIsDrawnAtOnce)
{
    {
        EditorRig rig (gormEdition);
        animate (rig);
        const auto plate = rig.editor->plateRects[0];
        const auto before = rig.render (plate);
        rig.editor->gormPicture = makeFilledImage (64, 64, juce::Colours::white);
        const auto after = rig.render (plate);
        const auto centre = plate.getCentre();
        EXPECT_GT (colourDistance (after.getPixelAt (centre.x, centre.y), before.getPixelAt (centre.x, centre.y)), 20);
    }
}

TEST (EditorCachedLayers, TheGormPlateIsRepaintedExactlyWhenItsPulseStepChanges)
{
    EditorRig rig (gormEdition);
    rig.editor->setSize (330, 440);
    rig.sectionDial (0).enabledAmount = 1.0f;
    rig.sectionDial (0).valueAmount = 0.7f;
    rig.audioRunning = true;
    rig.tickFor (200.0);

    auto& repaints = rig.recordRepaints();
    const auto plate = rig.editor->plateRects[0];
    int stepChanges = 0, plateRepaints = 0;

    // A low band that swells and fades, ticked through two seconds.
    for (int i = 0; i < 120; ++i)
    {
        rig.publish (0.2f, 0.1f + 0.1f * std::sin (0.2f * (float) i), 0.0f, 0.0f, -1.0f, 112.0f);
        const int before = VelmarEditor::gormPulseLevel (rig.editor->gormPulse);
        repaints.areas.clear();
        rig.tick();
        const bool stepped = VelmarEditor::gormPulseLevel (rig.editor->gormPulse) != before;
        const bool repainted = repaints.saw (plate);
        EXPECT_EQ (stepped, repainted) << "tick " << i;
        stepChanges += stepped ? 1 : 0;
        plateRepaints += repainted ? 1 : 0;
    }

    EXPECT_GT (stepChanges, 20);                  // the plate does move
    EXPECT_LT (plateRepaints, 120);               // but not on every tick
}

// The Vessa, Lumo, Krisp and Mireth plates, fully on, are drawn into pictures of
// their own over a copy of what lies beneath, and the backdrop is left out under
// them: the window must show what drawing them straight through its Graphics
// shows, whether the whole window or only the plate is repainted. A base
// copied from the wrong place, a spark or reel left out or drawn at the
// wrong place, or a backdrop missing around the plate shows far more than
// the one step that moving the drawing by whole pixels can round a sample to.
TEST (EditorCachedLayers, PlatesDrawnThroughTheirPicturesMatchDrawingThemStraight)
{
    for (const auto& c : editionsAndSizes)
    {
        if (c.edition != fullEdition && c.edition != vessaEdition && c.edition != lumoEdition && c.edition != krispEdition
            && c.edition != mirethEdition)
            continue;

        for (const auto size : c.sizes)
        {
            SCOPED_TRACE (juce::String (c.edition) + " at " + size.toString());
            EditorRig rig (c.edition);
            rig.editor->setSize (size.x, size.y);
            animate (rig);

            rig.editor->platesThroughImages = false;
            const auto straight = rig.render();
            rig.editor->platesThroughImages = true;
            const auto throughImages = rig.render();

            const auto bounds = rig.editor->getLocalBounds();
            EXPECT_LE (largestDifferenceInside (throughImages, straight, bounds), 1);

            for (int s : { 1, 2, 3, 4 })
            {
                const auto plate = rig.editor->plateRects[(size_t) s];

                if (c.edition != fullEdition && c.edition != s)
                    continue;

                EXPECT_TRUE (rig.editor->plateImages[(size_t) s].isValid()) << "plate " << s;

                // What lies beneath the plate is opaque: its picture is RGB,
                // copied to the window rather than blended (but the Lumo
                // plate's, which blends several layers a frame, is ARGB).
                EXPECT_EQ (rig.editor->plateImages[(size_t) s].getFormat(), s == 2 ? juce::Image::ARGB : juce::Image::RGB)
                    << "plate " << s;
                EXPECT_LE (largestDifferenceInside (rig.render (plate), straight, plate), 1) << "plate " << s;

                // The Krisp wave's strokes are filled exactly as the renderer
                // strokes them: not one step of one channel differs.
                if (s == 3)
                {
                    EXPECT_EQ (largestDifferenceInside (rig.render (plate), straight, plate), 0);
                }
                EXPECT_LE (largestDifferenceInside (rig.render (plate.expanded (7)), straight, plate.expanded (7).getIntersection (bounds)), 1)
                    << "plate " << s;
            }
        }
    }
}
