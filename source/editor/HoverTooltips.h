#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The window's tooltips, shown only while the pointer is over the window.
// A tooltip window polls the pointer several times a second (and keeps the
// desktop polling it too) for as long as it exists; this one exists only
// from the moment the pointer enters the window, or any control in it,
// until it has left it again, so a window the pointer is not over costs no
// polling at all. Tooltips show as they would with a tooltip window that
// always exists: the delay counts from when the pointer came to rest on a
// control.
//
// Message thread only.
//
// It listens to the pointer's moves over the owner and everything in it.
class HoverTooltips : public juce::MouseListener
{
public:
    HoverTooltips (juce::Component& owner, int millisecondsBeforeTipAppears);
    ~HoverTooltips() override;

    // The tooltip window, while there is one.
    juce::TooltipWindow* getWindow() const noexcept     { return window.get(); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void activate();
    bool pointerIsOver() const;

    juce::Component& owner;
    const int delayMs;
    std::unique_ptr<juce::TooltipWindow> window;
};
