#include "SmallEllipses.h"

void fillSmallEllipse (juce::Graphics& g, juce::Rectangle<float> r)
{
    juce::Graphics::ScopedSaveState state (g);

    if (g.reduceClipRegion (r.getSmallestIntegerContainer()))
        g.fillEllipse (r);
}

void fillEllipseInEllipse (juce::Graphics& g, juce::Rectangle<float> outer, juce::Colour outerColour,
                           juce::Rectangle<float> inner, juce::Colour innerColour)
{
    jassert (outer.contains (inner));
    juce::Graphics::ScopedSaveState state (g);

    // Nested rectangles have nested integer containers, so cutting the clip
    // to inner's container after outer's leaves exactly inner's.
    if (! g.reduceClipRegion (outer.getSmallestIntegerContainer()))
        return;

    g.setColour (outerColour);
    g.fillEllipse (outer);

    if (g.reduceClipRegion (inner.getSmallestIntegerContainer()))
    {
        g.setColour (innerColour);
        g.fillEllipse (inner);
    }
}
