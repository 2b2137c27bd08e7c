// The window's tooltip window, alive only while the pointer is over the window.
#include "HoverTooltips.h"

HoverTooltips::HoverTooltips (juce::Component& c, int millisecondsBeforeTipAppears)
    : owner (c), delayMs (millisecondsBeforeTipAppears)
{
    owner.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    owner.removeMouseListener (this);
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)   { activate(); }
void HoverTooltips::mouseMove (const juce::MouseEvent&)    { activate(); }

void HoverTooltips::mouseExit (const juce::MouseEvent&)
{
    // Leaving one control for another, or for the window's background, is
    // an exit too. The framework sends an exit once the component under the
    // pointer is already the one it moved onto.
    if (! pointerIsOver())
        window.reset();
}

void HoverTooltips::activate()
{
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (&owner, delayMs);
}

bool HoverTooltips::pointerIsOver() const
{
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        if (under != nullptr && (under == &owner || owner.isParentOf (under)))
            return true;
    }

    return false;
}
