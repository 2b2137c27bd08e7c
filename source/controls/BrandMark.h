#pragma once

#include <juce_graphics/juce_graphics.h>

// Fills the maker's mark inside area with colour: a left half-disc hollowed
// on its straight side by a smaller curve, beside an upright pill-shaped bar.
// Only the area's x, y and height are used; the mark is as wide as it is high.
void drawBrandMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);
