#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor letters in "Arial". Where the system lacks it (most Linux
// machines), a face with the same metrics, Liberation Sans, stands in, and
// failing that the framework's default sans-serif face, so text never falls
// back to a face with no glyphs.
juce::String arialFaceName();

juce::Font arialFont (float height, int styleFlags = juce::Font::plain);
