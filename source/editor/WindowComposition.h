// Copying finished pictures (plate pictures, cached layers, the backdrop,
// meter segments) into the window at whole-pixel positions. Where the
// window's Graphics is the framework's software renderer under a plain
// translation, the picture is copied into the renderer's own image through
// the renderer's own clip, with runs of whole pixels set or blended in bulk:
// every pixel comes out as Graphics::drawImageAt would make it. Anywhere
// else the framework draws it.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace WindowComposition
{
    // Draws picture with its top-left at (x, y), at g's opacity, giving the
    // pixels g.drawImageAt (picture, x, y) gives.
    void drawImageAt (juce::Graphics& g, const juce::Image& picture, int x, int y);

    // The same, but returns false, having drawn nothing, where the copy would
    // be left to the framework: a context other than the software renderer,
    // a transform that is more than a translation, or pictures other than an
    // ARGB or RGB picture onto an ARGB image.
    bool copyImageAt (juce::Graphics& g, const juce::Image& picture, int x, int y);
}
