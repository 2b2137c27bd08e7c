/*
 * Checks how a dial turns mouse, keyboard, typed text and host changes into parameter changes, and
 * what it shows in return. A section dial holds a left press back: the release makes it a click
 * that flips the section's enable parameter, while a move of 4 px or more hands it to the slider
 * as a drag. A gain dial has no enable parameter and passes the press to the slider at once. The
 * tests act through the fixture's pointer or setFromHost, which clears the log, and then compare
 * the host's events with the parameter values. No display tick runs here, so the glow changes by
 * kicks alone.
 */
#include "DialFixture.h"

#include <vector>

using Strings = std::vector<std::string>;

namespace
{
    // Complete gestures as HostLog writes them. Comparing the whole list also catches a missing
    // end or a second change.
    const Strings oneToggleOff { "begin", "change 0.000", "end" };
    const Strings oneToggleOn { "begin", "change 1.000", "end" };
    // Lies inside the 158 x 151 dial and leaves room for the moves in these tests.
    const juce::Point<float> pressPoint { 80.0f, 70.0f };
}

TEST_F (SectionDialTest, ClickUnderFourPixelsFlipsOnReleaseAndLeavesTheAmount)
{
    // Pointer paths from the press point; every one stays below 4 px once
    // the distance is rounded (3.4 rounds to 3).
    const std::vector<std::vector<juce::Point<float>>> paths {
        {},
        { { 2.0f, 1.0f }, { 0.0f, -3.0f } },
        { { 3.4f, 0.0f } },
        { { 2.0f, 2.0f }, { -2.0f, -2.0f } },
    };

    for (size_t i = 0; i < paths.size(); ++i)
    {
        SCOPED_TRACE (i);
        // Both parameters are set again for each path, because the click before has switched the
        // section off. setFromHost also clears the log, so the checks below see this click alone.
        setFromHost ("ignite", 0.3f);
        setFromHost ("mireth_enabled", 1.0f);

        mouse.press (pressPoint);

        for (auto offset : paths[i])
            mouse.dragTo (pressPoint + offset);

        EXPECT_TRUE (log.events.empty()) << "nothing reaches the host before release";

        // Releases at the last point of the path, or at the press point when there was no move.
        mouse.release (pressPoint + (paths[i].empty() ? juce::Point<float>() : paths[i].back()));

        // Exactly one gesture: a second flip, or a change without begin and end, would fail the
        // comparison.
        EXPECT_EQ (log.about ("mireth_enabled"), oneToggleOff);
        EXPECT_TRUE (log.about ("ignite").empty()) << "the slider never saw the press";
        EXPECT_FLOAT_EQ (valueOf ("ignite"), 0.3f);
        EXPECT_EQ (valueOf ("mireth_enabled"), 0.0f);
        // Both flags must be down again after the release, or the next press would start in the
        // middle of a drag.
        EXPECT_FALSE (dial.leftPressed);
        EXPECT_FALSE (dial.dragStarted);
    }
}

// A drag counts from the press point, not from where the threshold was crossed. Moving up 5 px
// gives 0.3 + 5 / 250 = 0.32, though the slider took over only after the first 2 px.
TEST_F (SectionDialTest, DragOfFourPixelsOrMoreAdjustsFromThePressPointWithoutFlipping)
{
    struct Case
    {
        std::vector<juce::Point<float>> path;
        // Rightward and upward travel add up: 20 px right and 30 px up are 50 px, so 0.3 + 50 /
        // 250 = 0.5.
        float expectedAmount;  // rotary drag: 250 px per full travel, up and right increase
    };

    const std::vector<Case> cases {
        { { { 0.0f, -2.0f }, { 0.0f, -5.0f } }, 0.32f },   // the 2 px before the threshold count too
        { { { 3.6f, 0.0f } }, 0.314f },                    // rounds to 4: a drag, snapped to 0.001
        { { { 0.0f, 3.0f }, { 0.0f, 10.0f } }, 0.26f },    // downwards decreases
        { { { 10.0f, -10.0f }, { 20.0f, -30.0f } }, 0.5f },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        setFromHost ("ignite", 0.3f);
        setFromHost ("mireth_enabled", 1.0f);

        mouse.press (pressPoint);

        for (auto offset : cases[i].path)
            mouse.dragTo (pressPoint + offset);

        // Checked before the release, which clears the flag again.
        EXPECT_TRUE (dial.dragStarted);
        mouse.release (pressPoint + cases[i].path.back());

        EXPECT_NEAR (valueOf ("ignite"), cases[i].expectedAmount, 1.0e-6f);
        EXPECT_EQ (valueOf ("mireth_enabled"), 1.0f);
        // Once the press has become a drag, the release must not act as a click as well.
        EXPECT_TRUE (log.about ("mireth_enabled").empty());

        const auto heard = log.about ("ignite");
        // At least a begin, one change and an end. The number of changes in between depends on the
        // path, so only the two ends are compared.
        ASSERT_GE (heard.size(), 3u);
        EXPECT_EQ (heard.front(), "begin");
        EXPECT_EQ (heard.back(), "end");
        EXPECT_FALSE (dial.leftPressed);
        EXPECT_FALSE (dial.dragStarted);
    }
}

TEST_F (SectionDialTest, RightOrMiddlePressDoesNothing)
{
    // Both other buttons must leave the dial idle, with no press flag, no glow and no gesture.
    for (auto button : { juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::middleButtonModifier })
    {
        SCOPED_TRACE (button);
        setFromHost ("ignite", 0.3f);
        Pointer other { dial, juce::ModifierKeys (button) };

        other.press (pressPoint);
        EXPECT_FALSE (dial.leftPressed);
        EXPECT_EQ (dial.glowAmount, 0.0f);

        // Far beyond the 4 px threshold: had the slider seen it, 40 px up would have added 40 /
        // 250 = 0.16.
        other.dragTo (pressPoint + juce::Point<float> (0.0f, -40.0f));
        other.release (pressPoint + juce::Point<float> (0.0f, -40.0f));

        EXPECT_TRUE (log.events.empty());
        EXPECT_FLOAT_EQ (valueOf ("ignite"), 0.3f);
        EXPECT_EQ (valueOf ("mireth_enabled"), 1.0f);
        EXPECT_EQ (dial.glowAmount, 0.0f);
    }
}

// A plain space is taken by the dial and flips the section. With a modifier the key is passed on,
// and as the slider has no use for it either, keyPressed returns false.
TEST_F (SectionDialTest, SpaceFlipsAndModifiedSpaceGoesToTheSlider)
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    struct Case
    {
        // used is the value keyPressed should return, which tells JUCE whether to offer the key to
        // someone else. An arrow key is used without flipping anything.
        KeyPress key;
        bool used;
        bool flips;
        float amountAfter;
    };

    const std::vector<Case> cases {
        { KeyPress (KeyPress::spaceKey), true, true, 0.3f },
        { KeyPress (KeyPress::spaceKey, ModifierKeys::shiftModifier, ' '), false, false, 0.3f },
        { KeyPress (KeyPress::spaceKey, ModifierKeys::ctrlModifier, ' '), false, false, 0.3f },
        { KeyPress (KeyPress::spaceKey, ModifierKeys::altModifier, ' '), false, false, 0.3f },
        { KeyPress (KeyPress::upKey), true, false, 0.301f },   // the slider's own step
        { KeyPress (KeyPress::leftKey), true, false, 0.299f },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        setFromHost ("ignite", 0.3f);
        setFromHost ("mireth_enabled", 1.0f);

        // Calls the handler directly, so the result doesn't depend on which component has the
        // focus.
        EXPECT_EQ (dial.keyPressed (cases[i].key), cases[i].used);

        EXPECT_EQ (log.about ("mireth_enabled"), cases[i].flips ? oneToggleOff : Strings {});
        EXPECT_EQ (valueOf ("mireth_enabled"), cases[i].flips ? 0.0f : 1.0f);
        EXPECT_NEAR (valueOf ("ignite"), cases[i].amountAfter, 1.0e-6f);
    }

    // The dial doesn't ask for keyboard focus, even though it handles keys that reach it.
    EXPECT_FALSE (dial.getWantsKeyboardFocus());
}

// Each of the two clicks flips the section, so it ends where it began, while the double click
// itself resets the amount from 0.3 to 0.
TEST_F (SectionDialTest, DoubleClickFlipsTwiceAndReturnsTheAmountToItsDefault)
{
    setFromHost ("ignite", 0.3f);

    mouse.press (pressPoint, 1);
    mouse.release (pressPoint);
    // The second press carries a click count of 2 and is still handled as a click of its own.
    mouse.press (pressPoint, 2);
    mouse.doubleClick (pressPoint);
    mouse.release (pressPoint);

    EXPECT_EQ (log.about ("mireth_enabled"), (Strings { "begin", "change 0.000", "end",
                                                        "begin", "change 1.000", "end" }));
    EXPECT_EQ (valueOf ("mireth_enabled"), 1.0f);
    EXPECT_EQ (valueOf ("ignite"), 0.0f);
}

// The new value is chosen by comparing the stored one with 0.5: 0.49 counts as off and goes to 1,
// 0.5 counts as on and goes to 0.
TEST_F (SectionDialTest, ToggleIsOneGestureFromAnyStoredValue)
{
    const std::vector<std::pair<float, float>> cases {
        { 0.0f, 1.0f }, { 0.49f, 1.0f }, { 0.5f, 0.0f }, { 0.7f, 0.0f }, { 1.0f, 0.0f },
    };

    for (auto [before, after] : cases)
    {
        SCOPED_TRACE (before);
        // setValue stores the raw value without telling the host, so the toggle meets in-between
        // values and the log holds its gesture alone.
        parameter ("mireth_enabled").setValue (before);
        log.events.clear();

        dial.toggleSection();

        EXPECT_EQ (parameter ("mireth_enabled").getValue(), after);
        EXPECT_EQ (log.about ("mireth_enabled"), after == 1.0f ? oneToggleOn : oneToggleOff);
        // Begin, change and end are all the host hears, so the amount isn't touched.
        EXPECT_EQ (log.events.size(), 3u);
    }
}

// A press lifts the glow to 0.28 and a click's release to 0.76. Both are lower limits, so a glow
// of 0.9 stays at 0.9.
TEST_F (SectionDialTest, PressAndClickKickTheGlow)
{
    mouse.press (pressPoint);
    EXPECT_TRUE (dial.leftPressed);
    EXPECT_FLOAT_EQ (dial.glowAmount, 0.28f);

    mouse.release (pressPoint);
    EXPECT_FLOAT_EQ (dial.glowAmount, 0.76f);

    dial.glowAmount = 0.9f;
    mouse.press (pressPoint);
    EXPECT_FLOAT_EQ (dial.glowAmount, 0.9f) << "a kick never lowers the glow";
    mouse.release (pressPoint);
    EXPECT_FLOAT_EQ (dial.glowAmount, 0.9f);
}

TEST_F (SectionDialTest, ParameterChangesRepaintTheDialAndThePlate)
{
    // Installed on the editor because the plate is an area of the editor outside the dial. The
    // dial's own repaints arrive there too, in the editor's coordinates.
    auto& repaints = recordRepaints (editor);

    setFromHost ("ignite", 0.4f);
    EXPECT_TRUE (repaints.saw (plateRect)) << "an amount change repaints the plate";

    repaints.areas.clear();
    setFromHost ("mireth_enabled", 0.0f);
    // The dial and the plate are separate areas, so a switch change has to cause at least two
    // requests.
    ASSERT_GE (repaints.areas.size(), 2u);
    EXPECT_TRUE (repaints.saw (dial.getBounds()));
    EXPECT_TRUE (repaints.saw (plateRect));

    // A different plate rectangle after a resize is the one repainted.
    repaints.areas.clear();
    // The dial was given a pointer to this rectangle, and the new value must be used without
    // another setup. A copy taken at setup would still repaint the old place.
    plateRect = { 400, 200, 90, 70 };
    setFromHost ("mireth_enabled", 1.0f);
    EXPECT_TRUE (repaints.saw (plateRect));
}

// 37.5 rounds up to 38 and 12.5 down to 12, as a tie goes to the even number. Rounding halves
// upwards would give 13 for the second.
TEST_F (SectionDialTest, ReadOutShowsWholePercentTiesToEven)
{
    const std::vector<std::pair<float, const char*>> cases {
        { 0.375f, "38 %" }, { 0.125f, "12 %" }, { 0.37f, "37 %" }, { 0.0f, "0 %" }, { 1.0f, "100 %" },
    };

    // Stops the test here when there is no label, since the loop below reads through it.
    ASSERT_NE (dial.valueLabel.getComponent(), nullptr);

    for (auto [value, text] : cases)
    {
        setFromHost ("ignite", value);
        EXPECT_EQ (dial.valueLabel->getText(), juce::String (text));
        // The slider's text function and the label must agree, as both show the same value.
        EXPECT_EQ (dial.getTextFromValue (value), juce::String (text));
    }
}

// Typed text is read as a percentage with or without the sign, and decimals are kept: 12.5 becomes
// 0.125 although the read-out shows whole percent.
TEST_F (SectionDialTest, TypedPercentSetsTheAmount)
{
    const std::vector<std::pair<const char*, float>> cases {
        { "12.5", 0.125f }, { "45 %", 0.45f }, { "45", 0.45f }, { "7%", 0.07f },
    };

    for (auto [typed, amount] : cases)
    {
        SCOPED_TRACE (typed);
        // Starts away from all the expected amounts, so input that was ignored can't pass for a
        // correct result.
        setFromHost ("ignite", 0.9f);
        // Sent synchronously, so the slider has taken over the text before the next line checks
        // the parameter.
        dial.valueLabel->setText (typed, juce::sendNotificationSync);
        EXPECT_NEAR (valueOf ("ignite"), amount, 1.0e-6f);
    }
}

// Setup copies the parameters into the display members at once, so a dial doesn't glide in from
// zero when it first appears.
TEST_F (SectionDialTest, SetupStartsTheDisplayAtTheParameterState)
{
    setFromHost ("ignite", 0.6f);
    setFromHost ("mireth_enabled", 0.0f);
    setUpDial (mirethDial);   // again: the previous attachments are replaced

    EXPECT_FLOAT_EQ (dial.proportionAmount, 0.6f);
    EXPECT_FLOAT_EQ (dial.valueAmount, 0.6f);
    EXPECT_EQ (dial.enabledAmount, 0.0f);
    EXPECT_EQ (dial.valueLabel->getText(), "60 %");

    // A second setup must leave a working link, not one cut by the removal of the first
    // attachment.
    setFromHost ("ignite", 0.25f);
    EXPECT_EQ (dial.getValue(), 0.25) << "the new attachment follows the parameter";
}

TEST (DialSetup, EveryDialIndexGetsItsParameterTitleAndReadOut)
{
    // What setup should give for one dial index. The order of the rows is the order of the
    // indices, and a null enableId marks a gain dial.
    struct Row
    {
        const char* title;
        const char* parameterId;
        const char* enableId;
        juce::Slider::TextEntryBoxPosition box;
        juce::uint32 textColour;
    };

    const Row rows[] {
        { "INPUT", "in", nullptr, juce::Slider::TextBoxAbove, 0xff33271b },
        { "OUTPUT", "out", nullptr, juce::Slider::TextBoxAbove, 0xff33271b },
        { "GORM", "weight", "gorm_enabled", juce::Slider::TextBoxBelow, 0xfff9e6c6 },
        { "VESSA", "heat", "vessa_enabled", juce::Slider::TextBoxBelow, 0xfff9e6c6 },
        { "LUMO", "air", "lumo_enabled", juce::Slider::TextBoxBelow, 0xfff9e6c6 },
        { "KRISP", "punch", "krisp_enabled", juce::Slider::TextBoxBelow, 0xfff9e6c6 },
        { "MIRETH", "ignite", "mireth_enabled", juce::Slider::TextBoxBelow, 0xfff9e6c6 },
    };

    Torvane processor { -1 };
    MetalLook look;
    juce::Component editor;
    Dial dials[Dial::numDials];
    // Declared after the dials, so the attachments are destroyed first, while their sliders still
    // exist.
    std::unique_ptr<SliderAttachment> sliderAttachments[Dial::numDials];
    std::unique_ptr<juce::ParameterAttachment> enableAttachments[5];
    juce::Rectangle<int> plates[5];

    for (int a = 0; a < Dial::numDials; ++a)
    {
        SCOPED_TRACE (a);
        const auto& row = rows[a];
        // Dials 0 and 1 get null for the enable attachment and the plate. Section dials start at
        // index 2, so dial 6 uses slot 4, the last of five.
        auto* enable = a >= 2 ? &enableAttachments[a - 2] : nullptr;
        auto* plate = a >= 2 ? &plates[a - 2] : nullptr;
        auto& dial = dials[a];
        dial.setupDial (processor.parameters, makeDiscImage (8, juce::Colours::white), a,
                        { editor, look, sliderAttachments[a], enable, plate });

        // Each dial drives its own parameter.
        auto& p = *processor.parameters.getParameter (row.parameterId);
        // Moving the slider to its maximum must bring the named parameter to 1, which shows that
        // the attachment goes to the right one.
        dial.setValue (dial.getMaximum(), juce::sendNotificationSync);
        EXPECT_EQ (p.getValue(), 1.0f);

        EXPECT_EQ (dial.getTitle(), juce::String (row.title));
        EXPECT_EQ (dial.getTextBoxPosition(), row.box);
        EXPECT_EQ (dial.getTextBoxWidth(), 62);
        EXPECT_EQ (dial.getTextBoxHeight(), 19);
        EXPECT_TRUE (dial.isTextBoxEditable());
        EXPECT_EQ (dial.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (dial.findColour (juce::Slider::textBoxTextColourId), juce::Colour (row.textColour));
        EXPECT_TRUE (dial.findColour (juce::Slider::textBoxOutlineColourId).isTransparent());
        EXPECT_EQ (&dial.getLookAndFeel(), &look);
        EXPECT_EQ (dial.getParentComponent(), &editor);
        EXPECT_TRUE (dial.isVisible());
        EXPECT_NE (dial.valueLabel.getComponent(), nullptr);

        if (row.enableId != nullptr)
        {
            // An assertion that ends the test, because the next line reads through this pointer.
            ASSERT_NE (dial.enabledParameter, nullptr);
            EXPECT_EQ (dial.enabledParameter->paramID, juce::String (row.enableId));
            EXPECT_EQ (dial.getTooltip(), "Drag to adjust. Click or press Space to switch this section on or off.");
            EXPECT_NE (enableAttachments[a - 2], nullptr);
        }
        else
        {
            EXPECT_EQ (dial.enabledParameter, nullptr);
            EXPECT_TRUE (dial.getTooltip().isEmpty());
        }
    }

    for (auto& dial : dials)
        dial.setLookAndFeel (nullptr);
}

// Without a section to switch there is no need to tell a click from a drag, so the slider gets the
// press at once and even a 2 px move changes the gain.
TEST_F (GainDialTest, PressGoesStraightToTheSliderWithoutSwitching)
{
    setFromHost ("in", 0.0f);

    mouse.press (pressPoint);
    EXPECT_TRUE (dial.leftPressed);
    EXPECT_FLOAT_EQ (dial.glowAmount, 0.28f) << "the glow rises on gain dials too";
    EXPECT_EQ (log.about ("in"), Strings { "begin" }) << "the slider sees the press at once";

    mouse.dragTo (pressPoint + juce::Point<float> (0.0f, -2.0f));  // no threshold
    mouse.release (pressPoint + juce::Point<float> (0.0f, -2.0f));

    // The range spans 48 dB over 250 px, so 2 px up from 0 dB gives 48 * 2 / 250 = 0.384 dB. The
    // tolerance leaves room for the parameter's own step.
    EXPECT_NEAR (valueOf ("in"), 48.0f * 2.0f / 250.0f, 1.0e-3f);
    EXPECT_EQ (log.about ("in").back(), "end");
    EXPECT_FALSE (dial.leftPressed);
    EXPECT_FLOAT_EQ (dial.glowAmount, 0.28f) << "no click kick without a section";

    for (const auto& e : log.events)
        EXPECT_EQ (e.parameterId, "in");
}

// The dial leaves the space key alone and the slider doesn't use it, so the result is false.
// toggleSection must also cope with having no enable parameter and do nothing.
TEST_F (GainDialTest, SpaceIsTheSlidersKey)
{
    EXPECT_FALSE (dial.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    dial.toggleSection();
    EXPECT_TRUE (log.events.empty());
}

// Gains keep one decimal even when it is zero, unlike the whole percents of the section dials.
TEST_F (GainDialTest, ReadOutInDecibelsWithOneDecimal)
{
    const std::vector<std::pair<float, const char*>> cases {
        { -3.5f, "-3.5 dB" }, { 0.0f, "0.0 dB" }, { 24.0f, "24.0 dB" },
    };

    for (auto [value, text] : cases)
    {
        setFromHost ("in", value);
        EXPECT_EQ (dial.valueLabel->getText(), juce::String (text));
    }

    dial.valueLabel->setText ("-6", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (valueOf ("in"), -6.0f) << "typed gains parse as the parameter's own text";
}
