// Small filled ellipses drawn with the clip cut down to their bounds first.
// The renderer sizes its work for a shape by the whole clip's height, which
// for a spark or a lamp on a plate is many times the shape's own; the pixels
// come out the same as an unclipped fill.
#pragma once

#include <juce_graphics/juce_graphics.h>

// Fills the ellipse in r with the current fill.
void fillSmallEllipse (juce::Graphics& g, juce::Rectangle<float> r);

// Fills the ellipse in outer with outerColour, then the ellipse in inner with
// innerColour, as two fillSmallEllipse calls would, but under one saved
// state: the clip is cut to outer's bounds, then further to inner's. inner
// must lie within outer (a glow around its core). Leaves the colour as it
// was.
void fillEllipseInEllipse (juce::Graphics& g, juce::Rectangle<float> outer, juce::Colour outerColour,
                           juce::Rectangle<float> inner, juce::Colour innerColour);
