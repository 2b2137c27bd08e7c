/*
 * Checks the smoothing that moves what dials, faders and switches draw towards their real values.
 * A host change moves the parameter and the control at once, while the display members wait for
 * advanceDisplay, which goes part of the way on each tick and reports changes. The tests use one
 * fixed set of coefficients for a 60 Hz tick and call the steps by hand, so no timer is involved.
 * The limiter's controls also share state through the look: the enable switch writes its eased
 * amount there, and the faders are dimmed by it.
 */
#include "DialFixture.h"

#include <cmath>

namespace
{
    const float dt = 1.0f / 60.0f;
    // At 1/60 s the fractions are about 0.379 for c35, 0.310 for c45 and 0.199 for c75.
    const DisplayCoefficients tick = DisplayCoefficients::forInterval (dt);
}

// Each fraction is 1 - exp(-dt / T), with T of 35, 45 or 75 ms. Deriving it from the interval
// keeps the speed in real time the same at another tick rate. A longer T gives a smaller fraction,
// hence the order checked at the end.
TEST (DisplaySmoothing, CoefficientsFollowTheirTimeConstants)
{
    EXPECT_FLOAT_EQ (tick.c35, 1.0f - std::exp (-dt / 0.035f));
    EXPECT_FLOAT_EQ (tick.c45, 1.0f - std::exp (-dt / 0.045f));
    EXPECT_FLOAT_EQ (tick.c75, 1.0f - std::exp (-dt / 0.075f));
    EXPECT_GT (tick.c35, tick.c45);
    EXPECT_GT (tick.c45, tick.c75);
}

// A step adds (target - x) * c and then jumps to the target once it is within 0.002. Without the
// jump the value would creep on for many ticks and keep asking for repaints.
TEST (DisplaySmoothing, ApproachMovesByTheFractionAndSnapsWithinTwoThousandths)
{
    struct Case
    {
        float from, target, c;
        float expected;
        // True when the step altered the value. It is false only for the row that starts on its
        // target.
        bool changed;
    };

    const Case cases[] {
        { 0.0f, 1.0f, 0.25f, 0.25f, true },
        { 1.0f, 0.0f, 0.25f, 0.75f, true },
        { 0.9975f, 1.0f, 0.25f, 1.0f, true },       // 0.998125 lands within 0.002: snaps
        { 0.99f, 1.0f, 0.25f, 0.9925f, true },      // 0.0075 away: no snap
        { 0.5f, 0.5f, 0.25f, 0.5f, false },
        { 0.999f, 1.0f, 0.0f, 1.0f, true },         // no movement, still snaps
        { -2.0f, -10.0f, 0.5f, -6.0f, true },
    };

    for (const auto& c : cases)
    {
        float x = c.from;
        // Changes x in place, so the result is checked after the call.
        EXPECT_EQ (approachDisplayValue (x, c.target, c.c), c.changed);
        EXPECT_FLOAT_EQ (x, c.expected);
    }
}

// The position uses c35, the value c45 and the enabled amount c75, so after one change they move
// at different speeds.
TEST_F (SectionDialTest, DisplayMembersFollowTheirTargetsWithTheirOwnTimeConstants)
{
    setFromHost ("ignite", 0.5f);
    EXPECT_EQ (dial.proportionAmount, 0.0f) << "nothing moves between ticks";
    EXPECT_EQ (dial.valueAmount, 0.0f);

    // One tick towards 0.5 takes the position to about 0.19 and the value to about 0.15. Glow and
    // enabled are already at their targets and must report no change.
    auto changes = dial.advanceDisplay (tick);
    EXPECT_TRUE (changes.proportion);
    EXPECT_TRUE (changes.value);
    EXPECT_FALSE (changes.glow);
    EXPECT_FALSE (changes.enabled);
    // Compared exactly, so the expected value is written as the same from + (target - from) * c
    // sum. An equal formula in another order could differ in the last bit.
    EXPECT_EQ (dial.proportionAmount, 0.0f + (0.5f - 0.0f) * tick.c35);
    EXPECT_EQ (dial.valueAmount, 0.0f + (0.5f - 0.0f) * tick.c45);

    setFromHost ("mireth_enabled", 0.0f);
    changes = dial.advanceDisplay (tick);
    EXPECT_TRUE (changes.enabled);
    // From 1 towards 0 with c75 gives about 0.80 after the first tick.
    EXPECT_EQ (dial.enabledAmount, 1.0f + (0.0f - 1.0f) * tick.c75);

    mouse.press ({ 50.0f, 50.0f });
    // Taken after the press, because the press has already kicked the glow up before the tick
    // runs.
    const float kicked = dial.glowAmount;
    changes = dial.advanceDisplay (tick);
    EXPECT_TRUE (changes.glow);
    // While the button is held the glow's target is 1, so it goes from 0.28 to about 0.55 in one
    // tick.
    EXPECT_EQ (dial.glowAmount, kicked + (1.0f - kicked) * tick.c35) << "rises while held";
    mouse.release ({ 50.0f, 50.0f });   // a click: flips the section back on

    int ticks = 0;

    // Runs until a tick reports no change at all. The limit of 200 ends the loop if a value never
    // settles.
    for (; ticks < 200; ++ticks)
    {
        changes = dial.advanceDisplay (tick);

        if (! (changes.glow || changes.proportion || changes.enabled || changes.value))
            break;
    }

    // The enabled amount starts about 0.36 from its target and keeps some 80 % of that gap per
    // tick, so it needs about 24 ticks to come within 0.002.
    EXPECT_LT (ticks, 60) << "settles within a second";
    EXPECT_EQ (dial.glowAmount, 0.0f) << "decays after release";
    EXPECT_EQ (dial.proportionAmount, 0.5f);
    EXPECT_EQ (dial.valueAmount, 0.5f);
    // Back at 1, because the short press and release above counted as a click and switched the
    // section on again.
    EXPECT_EQ (dial.enabledAmount, 1.0f);
}

// A gain dial has no section or plate to feed, so its enabled amount stays at 1 and its value
// amount at 0.
TEST_F (GainDialTest, GainDialsSmoothOnlyGlowAndProportion)
{
    setFromHost ("in", 12.0f);
    const auto changes = dial.advanceDisplay (tick);

    EXPECT_TRUE (changes.proportion);
    EXPECT_FALSE (changes.enabled);
    EXPECT_FALSE (changes.value);
    // The range runs from -24 to 24 dB, so 0 dB sits at 0.5 and 12 dB at 0.75. The first tick
    // covers about 0.379 of the gap and lands near 0.595.
    EXPECT_FLOAT_EQ (dial.proportionAmount, 0.5f + (0.75f - 0.5f) * tick.c35);
    EXPECT_EQ (dial.enabledAmount, 1.0f);
    EXPECT_EQ (dial.valueAmount, 0.0f);
}

// The limiter's faders and both of its switches on one processor, sharing one look as they would
// in an editor.
class LimiterControlsTest : public ::testing::Test
{
protected:
    LimiterControlsTest()
    {
        for (int k = 0; k < Fader::numFaders; ++k)
            faders[k].setupFader (processor.parameters, k, look, editor, faderAttachments[k]);

        // The overload without an index attaches to "limiter_enabled"; the true-peak switch has to
        // name itself.
        limiterSwitch.setupSwitch (processor.parameters, look, editor, switchAttachment);
        truePeakSwitch.setupSwitch (processor.parameters, LimiterSwitch::truePeakSwitch, look, editor, truePeakAttachment);
    }

    ~LimiterControlsTest() override
    {
        for (auto& fader : faders)
            fader.setLookAndFeel (nullptr);
    }

    // Goes through the notifying call, so the attachments move the controls before it returns.
    void setFromHost (const char* id, float value)
    {
        auto& p = *processor.parameters.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    Torvane processor { -1 };
    MetalLook look;
    juce::Component editor;
    LimiterSwitch limiterSwitch, truePeakSwitch;
    Fader faders[Fader::numFaders];
    // The attachments come after the controls they listen to, so they are destroyed before them.
    std::unique_ptr<SliderAttachment> faderAttachments[Fader::numFaders];
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> switchAttachment, truePeakAttachment;
};

TEST_F (LimiterControlsTest, FadersAreSetUpOnTheirParameters)
{
    // value is the parameter's default. It is expected in displayValue too, since setup starts the
    // cap at the parameter and not at zero.
    const struct { const char* title; const char* tooltip; double min, max, value; } expected[] {
        { "Threshold", "Threshold (dB)", -30.0, 0.0, -2.0 },
        { "Release", "Release (original Corvath control)", 1.0, 1000.0, 100.0 },
        { "Ceiling", "Output ceiling (dB): the highest level the limiter and the true-peak stage let out", -6.0, 0.0, 0.0 },
    };

    for (int k = 0; k < Fader::numFaders; ++k)
    {
        SCOPED_TRACE (k);
        auto& fader = faders[k];
        EXPECT_EQ (fader.getTitle(), juce::String (expected[k].title));
        EXPECT_EQ (fader.getTooltip(), juce::String (expected[k].tooltip));
        EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (fader.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (fader.getTextBoxWidth(), 48);
        EXPECT_EQ (fader.getTextBoxHeight(), 17);
        EXPECT_TRUE (fader.isTextBoxEditable());
        EXPECT_EQ (fader.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff342411));
        EXPECT_TRUE (fader.findColour (juce::Slider::textBoxBackgroundColourId).isTransparent());
        EXPECT_TRUE (fader.findColour (juce::Slider::textBoxOutlineColourId).isTransparent())
            << "the look's own outline colour is opaque";
        EXPECT_EQ (&fader.getLookAndFeel(), &look);
        EXPECT_EQ (fader.getParentComponent(), &editor);
        EXPECT_TRUE (fader.isVisible());
        EXPECT_DOUBLE_EQ (fader.getMinimum(), expected[k].min);
        EXPECT_DOUBLE_EQ (fader.getMaximum(), expected[k].max);
        EXPECT_FLOAT_EQ (fader.displayValue, (float) expected[k].value);
        EXPECT_EQ (fader.faderIndex, k);
    }
}

// Both switches run the same code and get the same look, so this makes sure the second one keeps
// to its own parameter and doesn't write limiterAmount.
TEST_F (LimiterControlsTest, TruePeakSwitchFollowsItsOwnParameterAndLeavesTheLimiterLookAlone)
{
    EXPECT_EQ (truePeakSwitch.getButtonText(), "True Peak");
    EXPECT_TRUE (truePeakSwitch.getTooltip().contains ("ceiling"));
    EXPECT_EQ (truePeakSwitch.getParentComponent(), &editor);
    EXPECT_FALSE (truePeakSwitch.getToggleState());

    setFromHost ("limiter_true_peak", 1.0f);
    EXPECT_TRUE (truePeakSwitch.getToggleState());
    EXPECT_FALSE (limiterSwitch.getToggleState()) << "the limiter's own switch stays put";

    EXPECT_TRUE (truePeakSwitch.advanceDisplay (tick, look));
    // From 0 towards 1 a single step equals the coefficient itself.
    EXPECT_EQ (truePeakSwitch.onAmount, tick.c75);
    EXPECT_EQ (look.limiterAmount, 0.0f) << "only the enable switch dims the threshold and release faders";

    // Clicking it reaches its parameter, not "limiter_enabled".
    Pointer mouse { truePeakSwitch };
    // Gives the button a size, so that the click below lands in its centre.
    truePeakSwitch.setBounds (0, 0, 56, 28);
    mouse.press ({ 28.0f, 14.0f });
    mouse.release ({ 28.0f, 14.0f });
    // The host had switched it on, so one click turns it off again, and "limiter_enabled" has to
    // stay at 0 throughout.
    EXPECT_FALSE (truePeakSwitch.getToggleState());
    EXPECT_EQ (processor.parameters.getParameter ("limiter_true_peak")->getValue(), 0.0f);
    EXPECT_EQ (processor.parameters.getParameter ("limiter_enabled")->getValue(), 0.0f);
}

// The slider jumps from -2 to -10 dB at once and the drawn cap follows in steps, the first one to
// about -5.0 dB.
TEST_F (LimiterControlsTest, FaderCapGlidesToAHostChange)
{
    auto& fader = faders[0];
    setFromHost ("limiter_threshold", -10.0f);

    EXPECT_EQ (fader.getValue(), -10.0) << "the slider moves at once";
    EXPECT_FLOAT_EQ (fader.displayValue, -2.0f) << "the drawn cap waits for the tick";

    editor.setBounds (0, 0, 300, 300);
    // JUCE drops a repaint request at a parent that is hidden or has no size, so without these
    // lines the recorder would stay empty.
    editor.setVisible (true);
    fader.setBounds (10, 10, 50, 200);
    auto& repaints = recordRepaints (editor);

    EXPECT_TRUE (fader.advanceDisplay (tick));
    EXPECT_EQ (fader.displayValue, -2.0f + (-10.0f - -2.0f) * tick.c35);
    EXPECT_TRUE (repaints.saw (fader.getBounds())) << "a moving fader repaints itself";

    // Counts the step already made above.
    int ticks = 1;

    while (fader.advanceDisplay (tick))
        ++ticks;

    EXPECT_EQ (fader.displayValue, -10.0f);
    repaints.areas.clear();
    // A settled fader must return false and cause no repaint, or an idle editor would redraw on
    // every tick.
    EXPECT_FALSE (fader.advanceDisplay (tick));
    EXPECT_TRUE (repaints.areas.empty()) << "a settled fader asks for nothing";
    // The gap of 8 dB shrinks to about 0.62 of itself per tick and is within 0.002 after 18 ticks.
    // The wide limits check for a visible but short glide, not an exact count.
    EXPECT_GT (ticks, 5);
    EXPECT_LT (ticks, 40);
}

// The toggle state follows the parameter at once, while the lit amount eases with c75. Each tick
// copies that amount to the look, so the faders brighten in step with the switch.
TEST_F (LimiterControlsTest, SwitchFollowsTheParameterAndDimsTheFaders)
{
    EXPECT_EQ (limiterSwitch.getButtonText(), "Limiter");
    EXPECT_EQ (limiterSwitch.getTooltip(), "Enable or bypass the Corvath limiter");
    EXPECT_EQ (limiterSwitch.getParentComponent(), &editor);
    EXPECT_FALSE (limiterSwitch.getToggleState());
    EXPECT_EQ (limiterSwitch.onAmount, 0.0f);
    EXPECT_EQ (look.limiterAmount, 0.0f);

    setFromHost ("limiter_enabled", 1.0f);
    EXPECT_TRUE (limiterSwitch.getToggleState()) << "the word changes at once";

    EXPECT_TRUE (limiterSwitch.advanceDisplay (tick, look));
    EXPECT_EQ (limiterSwitch.onAmount, 0.0f + (1.0f - 0.0f) * tick.c75);
    EXPECT_EQ (look.limiterAmount, limiterSwitch.onAmount);

    // Ends because the last step snaps to 1 and the next one reports no change.
    while (limiterSwitch.advanceDisplay (tick, look)) {}

    EXPECT_EQ (limiterSwitch.onAmount, 1.0f);
    EXPECT_EQ (look.limiterAmount, 1.0f);

    // A switch attached while the limiter is on starts lit, and so do the faders.
    MetalLook otherLook;
    // Uses a look of its own, still at its initial amount, so the 1 found there must come from
    // this setup.
    LimiterSwitch other;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> otherAttachment;
    other.setupSwitch (processor.parameters, otherLook, editor, otherAttachment);
    EXPECT_EQ (other.onAmount, 1.0f);
    EXPECT_EQ (otherLook.limiterAmount, 1.0f);
}

// The press effect is separate from the on amount: a click sets it to 1 in one go, and the ticks
// let it fall back with c35.
TEST_F (LimiterControlsTest, ClickPressesTheCapFullyThenItEasesBack)
{
    editor.setBounds (0, 0, 300, 300);
    editor.setVisible (true);
    limiterSwitch.setBounds (100, 10, 60, 30);
    auto& repaints = recordRepaints (editor);

    // Called directly, which runs the click reaction without changing the toggle state, so the on
    // amount has nothing to do.
    limiterSwitch.clicked();
    EXPECT_EQ (limiterSwitch.pressAmount, 1.0f);
    EXPECT_TRUE (repaints.saw (limiterSwitch.getBounds()));

    repaints.areas.clear();
    // The result speaks for the on amount alone. The cap still moves, to about 0.62, and asks for
    // its own repaint.
    EXPECT_FALSE (limiterSwitch.advanceDisplay (tick, look)) << "the toggle state did not change";
    EXPECT_EQ (limiterSwitch.pressAmount, 1.0f + (0.0f - 1.0f) * tick.c35);
    EXPECT_TRUE (repaints.saw (limiterSwitch.getBounds())) << "the easing cap repaints the switch";
}

// The full path of a click: the mouse events flip the toggle, the attachment passes it to the
// parameter, and the same click presses the cap.
TEST_F (LimiterControlsTest, ClickingTheSwitchReachesTheParameter)
{
    Pointer mouse { limiterSwitch };
    limiterSwitch.setBounds (0, 0, 60, 30);
    mouse.press ({ 30.0f, 15.0f });
    mouse.release ({ 30.0f, 15.0f });

    EXPECT_TRUE (limiterSwitch.getToggleState());
    EXPECT_EQ (processor.parameters.getParameter ("limiter_enabled")->getValue(), 1.0f);
    EXPECT_EQ (limiterSwitch.pressAmount, 1.0f);
}
