/*
 * Gives control tests a way to drive components and see the effects without a window or a real
 * host. Pointer builds mouse events and calls the component's handlers directly, HostLog keeps the
 * parameter changes and gestures the processor reports, and RepaintRecorder keeps the areas a
 * component is asked to redraw. The usual order is to create the processor and controls, attach
 * the recorders, clear what setup caused, act, and then compare the recorded lists. The image
 * helpers make simple pictures and compare pixels.
 */
#pragma once

#include "Dial.h"
#include "Fader.h"
#include "LimiterSwitch.h"
#include "MetalLook.h"
#include "Torvane.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using Dial = VelmarEditor::Dial;
using Fader = VelmarEditor::Fader;
using LimiterSwitch = VelmarEditor::LimiterSwitch;
using MetalLook = VelmarEditor::MetalLook;
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

// Records what the host hears from the processor, in order.
class HostLog : public juce::AudioProcessorListener
{
public:
    // One report from the processor, held as plain text so that a whole gesture can be compared
    // with a list of strings.
    struct Event
    {
        std::string parameterId;
        std::string what;  // "begin", "end" or "change <value>"
    };

    // Registers with the processor and unregisters in the destructor, so the processor must
    // outlive the log.
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // The value is the normalised 0 to 1 one, written with three decimals: a switch turned off
        // reads "change 0.000".
        events.push_back ({ id (index), "change " + juce::String (value, 3).toStdString() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ id (index), "begin" });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ id (index), "end" });
    }

    // What the host heard about one parameter, in order.
    std::vector<std::string> about (const std::string& parameterId) const
    {
        std::vector<std::string> result;

        for (const auto& e : events)
            if (e.parameterId == parameterId)
                result.push_back (e.what);

        return result;
    }

    // Public so that a test can clear it after its own preparations and count events across all
    // parameters.
    std::vector<Event> events;

private:
    std::string id (int index) const
    {
        // An index out of range gives a null pointer from the array, and a parameter without an ID
        // fails the cast; both fall back to the index as text.
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return p != nullptr ? p->paramID.toStdString() : std::to_string (index);
    }

    juce::AudioProcessor& processor;
};

// Mouse events as the framework delivers them to a component, from the main
// mouse source.
struct Pointer
{
    // Keeps a reference, so the component must outlive the Pointer. The buttons given here go into
    // the press, drags and release alike.
    explicit Pointer (juce::Component& c, juce::ModifierKeys b = juce::ModifierKeys::leftButtonModifier)
        : target (c), buttons (b) {}

    juce::Component& target;
    juce::ModifierKeys buttons;
    juce::Point<float> downAt;
    int clicks = 1;

    // Positions are local to the target. The press position and click count come from the last
    // press(), so that must run before a drag or release.
    juce::MouseEvent at (juce::Point<float> position, juce::ModifierKeys mods, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, now, downAt, now, clicks, dragged);
    }

    void press (juce::Point<float> position, int numberOfClicks = 1)
    {
        // Stored before the event is built, because at() reads both members; otherwise the event
        // would carry the previous press.
        downAt = position;
        clicks = numberOfClicks;
        target.mouseDown (at (position, buttons, false));
    }

    void dragTo (juce::Point<float> position)
    {
        // The dragged flag compares with the press point, so a move back to exactly that point
        // counts as not dragged.
        target.mouseDrag (at (position, buttons, position != downAt));
    }

    void release (juce::Point<float> position)
    {
        target.mouseUp (at (position, buttons, position != downAt));
    }

    void doubleClick (juce::Point<float> position)
    {
        target.mouseDoubleClick (at (position, buttons, false));
    }
};

// Records the areas a component is asked to repaint (its own and its
// children's), which needs no window.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // A request for the whole component is stored as an empty rectangle. Returning true lets JUCE
    // pass the request on to the parents as usual.
    bool invalidateAll() override { areas.push_back ({}); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
    void releaseResources() override {}

    // Looks for an exact match: a larger area that covers the wanted one doesn't count.
    bool saw (juce::Rectangle<int> area) const
    {
        return std::find (areas.begin(), areas.end(), area) != areas.end();
    }

    // In the coordinates of the component that holds the recorder. For a recorder on the editor, a
    // child's full repaint shows up as the child's bounds.
    std::vector<juce::Rectangle<int>> areas;
};

// Installs a recorder on a component, which owns it.
inline RepaintRecorder& recordRepaints (juce::Component& c)
{
    auto* recorder = new RepaintRecorder();
    c.setCachedComponentImage (recorder);
    // The reference stays valid until the component is destroyed or given another cached image.
    return *recorder;
}

// A stand-in knob picture: an opaque disc of one colour on transparency.
inline juce::Image makeDiscImage (int size, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (colour);
    g.fillEllipse (0.0f, 0.0f, (float) size, (float) size);
    return image;
}

inline juce::Image makeFilledImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // clear() replaces pixels instead of blending, so a translucent colour is stored with its own
    // alpha.
    image.clear (image.getBounds(), colour);
    return image;
}

// Largest per-channel difference between two colours (alpha included).
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    // Takes the maximum, not the sum: colours that differ by 4 in red and 3 in blue are 4 apart.
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

// Expects two images of equal size, since the loops run over the bounds of the first one.
inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
