/*
 * Subscribes one object to the sliders and buttons of a VelmarEditor and turns each callback into
 * a call of wakeDisplay(), whichever control sent it. The constructor registers and the destructor
 * unregisters through the same two helpers, so both walk the same controls. The dials, faders and
 * switches must therefore exist before this object is built and still be there when it is
 * destroyed.
 */
#pragma once

#include "Dial.h"
#include "Fader.h"
#include "LimiterSwitch.h"
#include "VelmarEditor.h"

#include <memory>
#include <vector>

// Wakes the editor's display tick (back to 60 Hz) as soon as a control is
// pressed, released, dragged or moved by its parameter, so that a settled
// window answers a hand or the host's automation at once rather than at its
// next idle tick.
struct VelmarEditor::ControlWatcher : private juce::MouseListener,
                                      private juce::Slider::Listener,
                                      private juce::Button::Listener
{
    explicit ControlWatcher (VelmarEditor& e) : editor (e)
    {
        // The mouse listener catches a press that changes no value. The false leaves out events
        // from the control's own child components.
        forEachSlider ([this] (juce::Slider& s) { s.addListener (this); s.addMouseListener (this, false); });
        forEachButton ([this] (juce::Button& b) { b.addListener (this); b.addMouseListener (this, false); });

        // The attachment reports changes to a dial's enabled parameter, which is not the slider's
        // value. No initial update is requested, so building the watches wakes nothing.
        for (auto& dial : editor.dials)
            if (dial->enabledParameter != nullptr)
                enableWatches.push_back (std::make_unique<juce::ParameterAttachment> (
                    *dial->enabledParameter, [this] (float) { editor.wakeDisplay(); }, nullptr));
    }

    ~ControlWatcher() override
    {
        // Listener lists hold plain pointers, so a control that outlived this object would
        // otherwise call into freed memory.
        forEachSlider ([this] (juce::Slider& s) { s.removeListener (this); s.removeMouseListener (this); });
        forEachButton ([this] (juce::Button& b) { b.removeListener (this); b.removeMouseListener (this); });
    }

private:
    template <typename Function>
    void forEachSlider (Function&& f)
    {
        for (auto& dial : editor.dials)
            f (*dial);

        for (auto& fader : editor.faders)
            f (*fader);
    }

    template <typename Function>
    void forEachButton (Function&& f)
    {
        for (auto* button : { editor.limiterSwitch.get(), editor.truePeakSwitch.get() })
            f (*button);
    }

    void mouseDown (const juce::MouseEvent&) override           { editor.wakeDisplay(); }
    void mouseUp (const juce::MouseEvent&) override             { editor.wakeDisplay(); }
    void sliderValueChanged (juce::Slider*) override            { editor.wakeDisplay(); }
    void sliderDragStarted (juce::Slider*) override             { editor.wakeDisplay(); }
    void sliderDragEnded (juce::Slider*) override               { editor.wakeDisplay(); }
    void buttonClicked (juce::Button*) override                 { editor.wakeDisplay(); }
    void buttonStateChanged (juce::Button*) override            { editor.wakeDisplay(); }

    VelmarEditor& editor;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> enableWatches;
};
