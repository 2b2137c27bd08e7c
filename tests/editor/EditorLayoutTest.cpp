#include "EditorFixture.h"

#include "Fader.h"
#include "LimiterSwitch.h"

namespace
{
    struct MapCase
    {
        const char* name;
        int edition, width, height;
        juce::Rectangle<int> design, expected;
    };

    void PrintTo (const MapCase& c, std::ostream* os) { *os << c.name; }

    class MapDesignRect : public ::testing::TestWithParam<MapCase> {};
}

TEST_P (MapDesignRect, LandsWhereWorkedOutByHand)
{
    const auto& c = GetParam();
    EditorRig rig (c.edition);
    rig.editor->setSize (c.width, c.height);
    EXPECT_EQ (rig.editor->mapDesignRect (c.design), c.expected);
}

// Single section: k = min (0.86 W / cw, 0.69 H / 364), x = (x - cx - cw / 2) k + W / 2,
// y = (y - 195) k + 0.14 H. Full edition: x W / 2048, y H / 683.
INSTANTIATE_TEST_SUITE_P (Editor, MapDesignRect, ::testing::Values (
    // k = 0.834066: x = -76 k + 165 = 101.61, y = 203 k + 61.6 = 230.92, 131.78, 127.61
    MapCase { "MirethDialAtDefault", mirethEdition, 330, 440, { 1436, 398, 158, 153 }, { 102, 231, 132, 128 } },
    // Width-limited: k = 0.86 * 240 / 245 = 0.842449; column x = -122 k + 120 = 17.22, y = 0.14 * 500
    MapCase { "MirethColumnWidthLimited", mirethEdition, 240, 500, { 1390, 195, 245, 364 }, { 17, 70, 206, 307 } },
    // Gorm column (365, 229), k = 0.834066: x = -114 k + 165 = 69.92
    MapCase { "GormColumn", gormEdition, 330, 440, { 365, 195, 229, 364 }, { 70, 62, 191, 304 } },
    // sx = 0.5: 5 -> 2.5 -> 2 and 7 -> 3.5 -> 4 (ties to even), sy = 341 / 683: 9 -> 4.49 -> 4, 11 -> 5.49 -> 5
    MapCase { "FullTiesToEven", fullEdition, 1024, 341, { 5, 9, 7, 11 }, { 2, 4, 4, 5 } },
    // 1200 x 400: the Mireth dial (1435, 402, 158, 151)
    MapCase { "FullMirethDial", fullEdition, 1200, 400, { 1435, 402, 158, 151 }, { 841, 235, 93, 88 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (EditorLayout, SingleSectionColumnStaysCentredWithItsTopAtFourteenPercent)
{
    for (int edition = gormEdition; edition <= mirethEdition; ++edition)
    {
        EditorRig rig (edition);

        for (auto [w, h] : { std::pair { 240, 320 }, { 330, 440 }, { 417, 556 }, { 660, 880 }, { 500, 500 } })
        {
            rig.editor->setSize (w, h);
            const auto column = rig.editor->mapDesignRect (EditorDesign::column (edition));
            SCOPED_TRACE (juce::String (edition) + " at " + juce::String (w) + " x " + juce::String (h));
            EXPECT_NEAR (column.getX() + column.getWidth() / 2.0, w / 2.0, 1.0);
            EXPECT_NEAR (column.getY(), 0.14 * h, 0.5);
            EXPECT_TRUE (column.getWidth() <= std::lround (0.86 * w) && column.getHeight() <= std::lround (0.69 * h));
            EXPECT_TRUE (column.getWidth() == std::lround (0.86 * w) || column.getHeight() == std::lround (0.69 * h));
        }
    }
}

TEST (EditorLayout, WindowSizesLimitsAndAspectRatios)
{
    struct Case { int edition, width, height, minW, minH, maxW, maxH; double ratio; };

    for (const auto& c : { Case { fullEdition, 1200, 400, 820, 273, 1920, 640, 3.0 },
                           Case { mirethEdition, 330, 440, 240, 320, 660, 880, 0.75 },
                           Case { vessaEdition, 330, 440, 240, 320, 660, 880, 0.75 } })
    {
        EditorRig rig (c.edition);
        auto& editor = *rig.editor;
        SCOPED_TRACE (c.edition);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_TRUE (editor.isResizable());

        auto* constrainer = editor.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (constrainer->getFixedAspectRatio(), c.ratio);

        // Dragging the corner far out and far in stops at the limits, in ratio.
        for (auto [w, h, expectW, expectH] : { std::tuple { 5000, 4000, c.maxW, c.maxH },
                                               std::tuple { 10, 10, c.minW, c.minH } })
        {
            juce::Rectangle<int> bounds (0, 0, w, h);
            constrainer->checkBounds (bounds, editor.getBounds(), {}, false, false, true, true);
            EXPECT_EQ (bounds.getWidth(), expectW);
            EXPECT_EQ (bounds.getHeight(), expectH);
        }
    }
}

TEST (EditorLayout, MeterSegmentsAreAtLeastOnePixelAtTheSmallestFullSize)
{
    EditorRig rig (fullEdition);
    rig.editor->setSize (820, 273);

    for (const auto* segment : { &rig.editor->meterUnlit, &rig.editor->meterLit, &rig.editor->meterRed })
    {
        ASSERT_TRUE (segment->isValid());
        EXPECT_GE (segment->getWidth(), 1);
        EXPECT_GE (segment->getHeight(), 1);
    }

    // 1.9 * 0.86 * meter height / 14, 1.2 * 0.58 * meter width
    const auto meter = rig.editor->meterRect;
    EXPECT_EQ (rig.editor->meterUnlit.getHeight(), std::max (1, (int) std::nearbyint (1.9 * 0.86 * meter.getHeight() / 14)));
    EXPECT_EQ (rig.editor->meterUnlit.getWidth(), std::max (1, (int) std::nearbyint (1.2 * 0.58 * meter.getWidth())));
}

TEST (EditorLayout, SingleSectionShowsOneDialAndNoLimiterControls)
{
    for (int edition = gormEdition; edition <= mirethEdition; ++edition)
    {
        EditorRig rig (edition);
        auto& editor = *rig.editor;
        SCOPED_TRACE (edition);

        for (int a = 0; a < Dial::numDials; ++a)
        {
            const bool own = a == edition + Dial::firstSectionDial;
            EXPECT_EQ (editor.dials[(size_t) a]->isVisible(), own);
            EXPECT_EQ (editor.dials[(size_t) a]->getParentComponent() == &editor, own);
            EXPECT_EQ (editor.dialAttachments[(size_t) a] != nullptr, own);
        }

        EXPECT_FALSE (editor.limiterSwitch->isVisible());
        EXPECT_EQ (editor.switchAttachment, nullptr);

        for (size_t k = 0; k < 2; ++k)
        {
            EXPECT_FALSE (editor.faders[k]->isVisible());
            EXPECT_EQ (editor.faderAttachments[k], nullptr);
        }

        // The whole backdrop and sprite sheet are let go once the column is cut.
        EXPECT_FALSE (editor.backdrop.isValid());
        EXPECT_FALSE (editor.sprites.isValid());
        EXPECT_TRUE (editor.columnImage.isValid());
    }
}

TEST (EditorLayout, FullEditionShowsEveryControlAttached)
{
    EditorRig rig (fullEdition);
    auto& editor = *rig.editor;

    for (int a = 0; a < Dial::numDials; ++a)
    {
        EXPECT_TRUE (editor.dials[(size_t) a]->isVisible());
        EXPECT_NE (editor.dialAttachments[(size_t) a], nullptr);
    }

    EXPECT_TRUE (editor.limiterSwitch->isVisible());
    EXPECT_NE (editor.switchAttachment, nullptr);
    EXPECT_TRUE (editor.faders[0]->isVisible() && editor.faders[1]->isVisible());
    EXPECT_EQ (editor.limiterSwitch->getBounds(), editor.mapDesignRect (EditorDesign::limiterSwitch));
    EXPECT_EQ (editor.scaledBackdrop.getBounds(), editor.getLocalBounds());

    // Resizing rescales the backdrop and moves the plates.
    editor.setSize (1920, 640);
    EXPECT_EQ (editor.scaledBackdrop.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (editor.plateRects[4], editor.mapDesignRect (EditorDesign::sections[4].plate));
}

TEST (EditorLayout, KnobAreaIsTheKnobRelativeToTheDialAndReadOutsAreMarked)
{
    EditorRig rig (mirethEdition);
    auto& dial = rig.sectionDial (4);

    EXPECT_EQ (dial.getBounds(), rig.editor->mapDesignRect (1436, 398, 158, 153));
    EXPECT_EQ (dial.knobArea, (rig.editor->mapDesignRect (EditorDesign::sections[4].knob) - dial.getPosition()).toFloat());

    ASSERT_NE (dial.valueLabel.getComponent(), nullptr);
    EXPECT_TRUE (dial.valueLabel->getProperties()[VelmarEditor::MetalLook::percentProperty]);
    EXPECT_FLOAT_EQ (dial.valueLabel->getFont().getHeight(), 0.039f * 440.0f);
    EXPECT_TRUE (dial.valueLabel->getFont().isBold());
    EXPECT_EQ (dial.getTextBoxWidth(), (int) std::nearbyint (0.34 * 330));
    EXPECT_EQ (dial.getTextBoxHeight(), (int) std::nearbyint (0.047 * 440));
}

TEST (EditorLayout, ClosingTheEditorClearsTheShowingFlagAtOnce)
{
    EditorRig rig (mirethEdition);
    rig.tick (true);
    ASSERT_TRUE (rig.snapshot().editorShowing.load());

    rig.editor.reset();
    EXPECT_FALSE (rig.snapshot().editorShowing.load());
}

TEST (EditorLayout, EveryEditionBuildsItsOwnEditorThroughTheProcessor)
{
    for (int edition = fullEdition; edition <= mirethEdition; ++edition)
    {
        Torvane processor (edition, createVelmarEditor);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        EXPECT_NE (dynamic_cast<VelmarEditor*> (editor.get()), nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
    }
}
