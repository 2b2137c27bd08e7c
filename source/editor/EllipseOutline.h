// The corners of the polygon the framework fills for an ellipse: the points
// a juce::PathFlatteningIterator (at its default tolerance, untransformed)
// gives for a juce::Path made by addEllipse, in the same order and with the
// same values, without building the path or running the iterator. A plate
// that fills many small ellipses on every frame hands these straight to a
// polygon fill.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace EllipseOutline
{
    // Replaces corners with the ellipse's corners in area, starting at its
    // top and going round through its right-hand side; the polygon closes
    // from the last corner (the top again) to the first.
    void make (juce::Rectangle<float> area, std::vector<juce::Point<float>>& corners);
}
