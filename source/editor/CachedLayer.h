#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// A part of the window that seldom changes (a single-section edition's panel,
// lettering and column picture), drawn once into an image at the window's
// pixel size and copied to the screen on each paint until what it was drawn
// for changes. A copy at the same pixel grid gives the same pixels as drawing
// the layer directly, so a repaint of a small area costs a copy of that area.
//
// Message thread only, like the editor that owns it.
class CachedLayer
{
public:
    // What a layer was drawn for: the window's size in component pixels, and
    // one value of the animation state the layer shows (e.g. a section's
    // enabled amount). The device's pixel scale is added by paint.
    struct Key
    {
        int width = 0, height = 0;
        float state = 0.0f;
        float pixelScale = 1.0f;

        bool operator== (const Key& other) const noexcept
        {
            return width == other.width && height == other.height && state == other.state
                   && pixelScale == other.pixelScale;
        }
    };

    // Draws the layer into g, limited to g's clip. When key (with g's pixel
    // scale) differs from what the image was drawn for, draw first paints the
    // layer into a fresh image at the window's pixel size, in component
    // coordinates.
    void paint (juce::Graphics& g, Key key, const std::function<void (juce::Graphics&)>& draw);

    // Forgets the image (it is redrawn by the next paint).
    void clear() noexcept                           { image = {}; }

    // Whether the image is up to date for key at pixel scale 1 (for tests).
    bool isDrawnFor (const Key& key) const noexcept { return image.isValid() && drawnFor == key; }

    // How often the layer has been drawn (for tests).
    int timesDrawn() const noexcept                 { return drawCount; }

private:
    juce::Image image;
    Key drawnFor;
    int drawCount = 0;
};
