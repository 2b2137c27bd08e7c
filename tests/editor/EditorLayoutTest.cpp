/*
 * Checks the editor's geometry and its wiring to the processor: how artwork coordinates become
 * window pixels, what window sizes are permitted, and which controls an edition shows and
 * attaches. The tests build an EditorRig for an edition number, in many cases set a size, and then
 * read the editor's rectangles, attachments and parameters directly. The cases worked out by hand
 * pin mapDesignRect itself; later tests use it to compute the bounds they expect, so a mapping
 * error should be looked for there first. The loops over editions count upwards and so depend on
 * how the edition numbers are ordered.
 */
#include "EditorFixture.h"

#include "Fader.h"
#include "LimiterSwitch.h"

#include <tuple>
#include <vector>

namespace
{
    // One row of the mapping table: a rectangle in artwork pixels, the edition and window size to
    // map it at, and the window rectangle that must come out. The name ends up in the test's own
    // name through the lambda that closes the table, so it has to be unique and made of letters
    // and digits.
    struct MapCase
    {
        const char* name;
        int edition, width, height;
        juce::Rectangle<int> design, expected;
    };

    // GoogleTest finds this through argument-dependent lookup, so it must stay in MapCase's
    // namespace. Without it a failing case would be printed as raw bytes instead of its name.
    void PrintTo (const MapCase& c, std::ostream* os) { *os << c.name; }

    class MapDesignRect : public ::testing::TestWithParam<MapCase> {};
}

TEST_P (MapDesignRect, LandsWhereWorkedOutByHand)
{
    const auto& c = GetParam();
    EditorRig rig (c.edition);
    // The mapping depends on the current window size, so the size has to be set before
    // mapDesignRect is called.
    rig.editor->setSize (c.width, c.height);
    // Exact equality pins the rounding as well as the scale. For the full edition at 1200 x 400
    // the dial's x is 1435 * 1200 / 2048 = 840.82 -> 841 and its width 158 * 1200 / 2048 = 92.58
    // -> 93. Position and size are rounded separately: rounding the right edge instead, 1593 *
    // 1200 / 2048 = 933.4 -> 933, would leave a width of 92.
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

        // Four sizes in the 3:4 ratio and one square that breaks it; the column must stay centred
        // and within its limits in both shapes.
        for (auto [w, h] : { std::pair { 240, 320 }, { 330, 440 }, { 417, 556 }, { 660, 880 }, { 500, 500 } })
        {
            rig.editor->setSize (w, h);
            const auto column = rig.editor->mapDesignRect (EditorDesign::column (edition));
            SCOPED_TRACE (juce::String (edition) + " at " + juce::String (w) + " x " + juce::String (h));
            // Left edge and width are each rounded by up to half a pixel, which can move the
            // centre by 0.5 + 0.25 = 0.75, so a tolerance of 1 is enough.
            EXPECT_NEAR (column.getX() + column.getWidth() / 2.0, w / 2.0, 1.0);
            // The column starts at y = 195 in the artwork, so the scaled term vanishes and just
            // the rounding of 0.14 H remains.
            EXPECT_NEAR (column.getY(), 0.14 * h, 0.5);
            EXPECT_TRUE (column.getWidth() <= std::lround (0.86 * w) && column.getHeight() <= std::lround (0.69 * h));
            // One of the two limits must be reached, otherwise the column would be smaller than
            // the window allows. Mireth at 330 x 440: the height 364 k = 303.6 -> 304 meets its
            // limit, while the width 245 k = 204.35 -> 204 stays below 284.
            EXPECT_TRUE (column.getWidth() == std::lround (0.86 * w) || column.getHeight() == std::lround (0.69 * h));
        }
    }
}

TEST (EditorLayout, WindowSizesLimitsAndAspectRatios)
{
    struct Case { int edition, width, height, minW, minH, maxW, maxH; double ratio; };

    // The full edition's minimum height follows from the ratio: 820 / 3 = 273.33 -> 273. Mireth
    // and Vessa must agree in size, limits and ratio.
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
            // The last four flags say which edges are dragged, in the order top, left, bottom,
            // right, so this is the bottom right corner. The call corrects bounds in place.
            constrainer->checkBounds (bounds, editor.getBounds(), {}, false, false, true, true);
            EXPECT_EQ (bounds.getWidth(), expectW);
            EXPECT_EQ (bounds.getHeight(), expectH);
        }
    }
}

TEST (EditorLayout, MeterSegmentsAreAtLeastOnePixelAtTheSmallestFullSize)
{
    EditorRig rig (fullEdition);
    // The smallest size the full edition's constrainer allows, where rounding is most likely to
    // bring a segment image down to nothing.
    rig.editor->setSize (820, 273);

    for (const auto* segment : { &rig.editor->meterUnlit, &rig.editor->meterLit, &rig.editor->meterRed })
    {
        ASSERT_TRUE (segment->isValid());
        EXPECT_GE (segment->getWidth(), 1);
        EXPECT_GE (segment->getHeight(), 1);
    }

    // 1.9 * 0.86 * meter height / 14, 1.2 * 0.58 * meter width
    const auto meter = rig.editor->meterRect;
    // Rounded like the mapping, then held at one pixel. A meter 60 pixels high gives 1.9 * 0.86 *
    // 60 / 14 = 7.003 -> 7, although the step from one segment to the next is 0.86 * 60 / 14 =
    // 3.69: the image is taller than its step.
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
            // A section edition's number is the offset of its dial from firstSectionDial. The one
            // matching dial must be visible, a child of the editor and attached; the other dials
            // must be none of these.
            const bool own = a == edition + Dial::firstSectionDial;
            EXPECT_EQ (editor.dials[(size_t) a]->isVisible(), own);
            EXPECT_EQ (editor.dials[(size_t) a]->getParentComponent() == &editor, own);
            EXPECT_EQ (editor.dialAttachments[(size_t) a] != nullptr, own);
        }

        EXPECT_FALSE (editor.limiterSwitch->isVisible());
        // A control this edition does not show must not be tied to a parameter either.
        EXPECT_EQ (editor.switchAttachment, nullptr);
        EXPECT_FALSE (editor.truePeakSwitch->isVisible());
        EXPECT_EQ (editor.truePeakSwitch->getParentComponent(), nullptr);
        EXPECT_EQ (editor.truePeakAttachment, nullptr);

        for (size_t k = 0; k < (size_t) Fader::numFaders; ++k)
        {
            EXPECT_FALSE (editor.faders[k]->isVisible());
            EXPECT_EQ (editor.faders[k]->getParentComponent(), nullptr);
            EXPECT_EQ (editor.faderAttachments[k], nullptr);
        }

        // The whole backdrop and sprite sheet are let go once the column is cut.
        EXPECT_FALSE (editor.backdrop.isValid());
        EXPECT_FALSE (editor.sprites.isValid());
        // The cut column has to outlive the pictures it was taken from.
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
    EXPECT_TRUE (editor.truePeakSwitch->isVisible());
    EXPECT_NE (editor.truePeakAttachment, nullptr);

    for (size_t k = 0; k < (size_t) Fader::numFaders; ++k)
    {
        EXPECT_TRUE (editor.faders[k]->isVisible());
        EXPECT_NE (editor.faderAttachments[k], nullptr);
    }

    EXPECT_EQ (editor.limiterSwitch->getBounds(), editor.mapDesignRect (EditorDesign::limiterSwitch));
    EXPECT_EQ (editor.truePeakSwitch->getBounds(), editor.mapDesignRect (EditorDesign::truePeakSwitch));
    EXPECT_EQ (editor.faders[Fader::ceilingFader]->getBounds(), editor.mapDesignRect (EditorDesign::ceilingFader));
    // An image's bounds start at (0, 0), as do the editor's local bounds, so equality means the
    // backdrop was scaled to exactly the window size.
    EXPECT_EQ (editor.scaledBackdrop.getBounds(), editor.getLocalBounds());

    // Resizing rescales the backdrop and moves the plates.
    editor.setSize (1920, 640);
    EXPECT_EQ (editor.scaledBackdrop.getBounds(), editor.getLocalBounds());
    // The plate rectangles are stored, so they would keep the old size's values if resizing did
    // not work them out again.
    EXPECT_EQ (editor.plateRects[4], editor.mapDesignRect (EditorDesign::sections[4].plate));
}

TEST (EditorLayout, CeilingFaderAndTruePeakSwitchAreAttachedBothWays)
{
    EditorRig rig (fullEdition);
    auto& editor = *rig.editor;
    auto& ceiling = *editor.faders[Fader::ceilingFader];
    auto& truePeak = *editor.truePeakSwitch;
    auto* ceilingParameter = rig.processor.parameters.getParameter ("limiter_ceiling");
    auto* truePeakParameter = rig.processor.parameters.getParameter ("limiter_true_peak");
    // An unknown ID gives a null pointer, so both are checked before they are dereferenced below.
    ASSERT_NE (ceilingParameter, nullptr);
    ASSERT_NE (truePeakParameter, nullptr);

    // Defaults: ceiling at 0 dB on a -6..0 range, true peak off.
    EXPECT_DOUBLE_EQ (ceiling.getMinimum(), -6.0);
    EXPECT_DOUBLE_EQ (ceiling.getMaximum(), 0.0);
    EXPECT_DOUBLE_EQ (ceiling.getValue(), 0.0);
    EXPECT_FALSE (truePeak.getToggleState());

    // The control moves the parameter...
    ceiling.setValue (-3.0, juce::sendNotificationSync);
    // getValue is normalised to 0..1, so it is converted back to decibels before the comparison.
    EXPECT_FLOAT_EQ (ceilingParameter->convertFrom0to1 (ceilingParameter->getValue()), -3.0f);
    truePeak.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (truePeakParameter->getValue(), 1.0f);

    // ...and the parameter (host automation) moves the control.
    rig.setParameter ("limiter_ceiling", ceilingParameter->convertTo0to1 (-1.5f));
    EXPECT_DOUBLE_EQ (ceiling.getValue(), -1.5);
    rig.setParameter ("limiter_true_peak", 0.0f);
    EXPECT_FALSE (truePeak.getToggleState());

    // Neither touches the other limiter parameters.
    EXPECT_FLOAT_EQ (rig.processor.parameters.getRawParameterValue ("limiter_threshold")->load(), -2.0f);
    EXPECT_FLOAT_EQ (rig.processor.parameters.getRawParameterValue ("limiter_enabled")->load(), 0.0f);
}

TEST (EditorLayout, LimiterPanelControlsStayInsideThePanelApartAtEverySize)
{
    EditorRig rig (fullEdition);
    auto& editor = *rig.editor;

    for (auto [w, h] : { std::pair { 820, 273 }, { 1200, 400 }, { 1920, 640 } })
    {
        editor.setSize (w, h);
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        // Read after setSize, because the panel's rectangle changes with the window.
        const auto panel = editor.limiterPanelRect;
        ASSERT_FALSE (panel.isEmpty());

        struct Part { const char* name; juce::Rectangle<int> bounds; };
        const std::vector<Part> parts {
            { "enable switch", editor.limiterSwitch->getBounds() },
            { "true-peak switch", editor.truePeakSwitch->getBounds() },
            { "threshold fader", editor.faders[Fader::thresholdFader]->getBounds() },
            { "release fader", editor.faders[Fader::releaseFader]->getBounds() },
            { "ceiling fader", editor.faders[Fader::ceilingFader]->getBounds() },
            { "meter", editor.meterRect },
            { "threshold label", editor.mapDesignRect (EditorDesign::thresholdLabel) },
            { "release label", editor.mapDesignRect (EditorDesign::releaseLabel) },
            { "ceiling label", editor.mapDesignRect (EditorDesign::ceilingLabel) },
            { "true-peak label", editor.mapDesignRect (EditorDesign::truePeakLabel) },
        };

        for (size_t i = 0; i < parts.size(); ++i)
        {
            // An empty rectangle intersects nothing, so a control that was never laid out would
            // pass the overlap test below; this check catches it.
            EXPECT_FALSE (parts[i].bounds.isEmpty()) << parts[i].name;
            EXPECT_TRUE (panel.contains (parts[i].bounds)) << parts[i].name << " leaves the panel";

            // Starting at i + 1 compares each pair once, 45 pairs for the ten parts. Rectangles
            // that merely touch along an edge do not count as intersecting.
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE (parts[i].bounds.intersects (parts[j].bounds)) << parts[i].name << " overlaps " << parts[j].name;
        }

        // Each fader's read-out is no wider than its fader, so three fit side by side.
        for (auto& fader : editor.faders)
        {
            EXPECT_LE (fader->getTextBoxWidth(), fader->getWidth());
            // At least two thirds of the fader's height remain beside the read-out.
            EXPECT_LE (fader->getTextBoxHeight(), fader->getHeight() / 3);
        }

        // The lettering fits its band without being squeezed more than a little.
        const auto labelFont = juce::Font (0.02f * (float) h, juce::Font::bold);
        const auto captionFont = juce::Font (0.018f * (float) h, juce::Font::bold);

        for (auto [text, font, band] : { std::tuple { "THRESHOLD", labelFont, EditorDesign::thresholdLabel },
                                         std::tuple { "RELEASE", labelFont, EditorDesign::releaseLabel },
                                         std::tuple { "CEILING", labelFont, EditorDesign::ceilingLabel },
                                         std::tuple { "TRUE PEAK", captionFont, EditorDesign::truePeakLabel } })
            EXPECT_LE (font.getStringWidthFloat (text), 1.1f * (float) editor.mapDesignRect (band).getWidth()) << text;
    }
}

TEST (EditorLayout, KnobAreaIsTheKnobRelativeToTheDialAndReadOutsAreMarked)
{
    EditorRig rig (mirethEdition);
    auto& dial = rig.sectionDial (4);

    EXPECT_EQ (dial.getBounds(), rig.editor->mapDesignRect (1436, 398, 158, 153));
    // The knob is mapped in editor coordinates first and made relative to the dial afterwards, so
    // it keeps the whole pixels it has on the plate. Mapping an already relative rectangle could
    // round differently.
    EXPECT_EQ (dial.knobArea, (rig.editor->mapDesignRect (EditorDesign::sections[4].knob) - dial.getPosition()).toFloat());

    ASSERT_NE (dial.valueLabel.getComponent(), nullptr);
    EXPECT_TRUE (dial.valueLabel->getProperties()[VelmarEditor::MetalLook::percentProperty]);
    EXPECT_FLOAT_EQ (dial.valueLabel->getFont().getHeight(), 0.039f * 440.0f);
    EXPECT_TRUE (dial.valueLabel->getFont().isBold());
    // 0.34 * 330 = 112.2 -> 112 wide, and below 0.047 * 440 = 20.68 -> 21 high.
    EXPECT_EQ (dial.getTextBoxWidth(), (int) std::nearbyint (0.34 * 330));
    EXPECT_EQ (dial.getTextBoxHeight(), (int) std::nearbyint (0.047 * 440));
}

TEST (EditorLayout, ClosingTheEditorClearsTheShowingFlagAtOnce)
{
    EditorRig rig (mirethEdition);
    rig.tick (true);
    ASSERT_TRUE (rig.snapshot().editorShowing.load());

    // The snapshot outlives the editor, and no tick follows to clear the flag, so destroying the
    // editor has to do it; the audio side would otherwise go on publishing for a closed window.
    rig.editor.reset();
    EXPECT_FALSE (rig.snapshot().editorShowing.load());
}

TEST (EditorLayout, EveryEditionBuildsItsOwnEditorThroughTheProcessor)
{
    for (int edition = fullEdition; edition <= mirethEdition; ++edition)
    {
        Torvane processor (edition, createVelmarEditor);
        // The caller owns the returned editor. Declared after the processor, it is destroyed
        // first, as JUCE requires. createEditorIfNeeded also records it, which is what
        // getActiveEditor returns below.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        EXPECT_NE (dynamic_cast<VelmarEditor*> (editor.get()), nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
    }
}
