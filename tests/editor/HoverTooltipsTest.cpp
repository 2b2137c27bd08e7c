#include "EditorFixture.h"
#include "HoverTooltips.h"

// The tooltip window, which polls the pointer while it exists, exists only
// while the pointer is over the window.
namespace
{
    juce::MouseEvent eventOn (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, { 5.0f, 5.0f }, now, 0, false);
    }

    int tooltipWindowsIn (const juce::Component& c)
    {
        int n = 0;

        for (auto* child : c.getChildren())
            n += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;

        return n;
    }
}

TEST (HoverTooltips, ATooltipWindowExistsFromThePointersEntryUntilItLeaves)
{
    juce::Component window, control;
    window.setSize (200, 100);
    control.setBounds (10, 10, 50, 30);
    window.addAndMakeVisible (control);

    HoverTooltips tooltips (window, 700);
    EXPECT_EQ (tooltips.getWindow(), nullptr);
    EXPECT_EQ (tooltipWindowsIn (window), 0);

    // Entering a control (or moving over the window) brings one, shown over the window.
    tooltips.mouseEnter (eventOn (control));
    ASSERT_NE (tooltips.getWindow(), nullptr);
    EXPECT_EQ (tooltips.getWindow()->getParentComponent(), &window);
    tooltips.mouseMove (eventOn (window));
    EXPECT_EQ (tooltipWindowsIn (window), 1);

    // The pointer is over nothing of the window any more (nothing is under
    // it, with no real pointer here): gone.
    tooltips.mouseExit (eventOn (control));
    EXPECT_EQ (tooltips.getWindow(), nullptr);
    EXPECT_EQ (tooltipWindowsIn (window), 0);

    tooltips.mouseMove (eventOn (control));
    EXPECT_NE (tooltips.getWindow(), nullptr);
}

TEST (HoverTooltips, AnEditorHasNoTooltipWindowUntilThePointerComes)
{
    for (int edition : { fullEdition, mirethEdition })
    {
        EditorRig rig (edition);
        EXPECT_EQ (tooltipWindowsIn (*rig.editor), 0) << edition;
        EXPECT_EQ (rig.editor->tooltips.getWindow(), nullptr) << edition;
    }
}
