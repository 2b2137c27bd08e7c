#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

// A part of the window drawn once into an image at the window's pixel size
// and copied to the screen on each paint until what it shows changes: a
// single-section edition's panel, lettering and column, or one step of a
// plate's animation. A copy on the same pixel grid gives the pixels that
// drawing the layer directly gives (up to rounding where the layer is
// translucent), so repainting an area costs a copy of that area.
//
// Message thread only, like the editor that owns it.
class CachedLayer
{
public:
    // What a layer was drawn for: the area it covers in component pixels,
    // the values of the display state it shows, and the picture it is drawn
    // from (its pixel data, so a replaced picture redraws the layer). paint
    // adds the device's pixel scale.
    struct Key
    {
        juce::Rectangle<int> area;
        std::array<float, 4> state {};
        const void* picture = nullptr;
        float pixelScale = 1.0f;

        bool operator== (const Key& other) const noexcept
        {
            return area == other.area && state == other.state && picture == other.picture
                   && pixelScale == other.pixelScale;
        }
    };

    // Draws the layer into g, limited to g's clip. When key (with g's pixel
    // scale) differs from what the image was drawn for, draw first paints the
    // layer, in component coordinates, into a fresh transparent image of the
    // key's area at the device's pixel size.
    void paint (juce::Graphics& g, Key key, const std::function<void (juce::Graphics&)>& draw);

    // As paint, but where the device's pixel scale is 1 the layer is first
    // offered to drawPixels, which writes straight into the fresh transparent
    // image (covering key's area, in component pixels from its top-left) and
    // returns false when it cannot, leaving draw to do it. drawPixels must
    // give the pixels draw gives.
    void paint (juce::Graphics& g, Key key, const std::function<void (juce::Graphics&)>& draw,
                const std::function<bool (juce::Image&)>& drawPixels);

    // The layer's image drawn for key at pixel scale 1 (drawing it first if
    // needed), for copying its pixels straight; covers key's area.
    const juce::Image& drawnImage (Key key, const std::function<void (juce::Graphics&)>& draw);

    // The same, first offering a fresh image to drawPixels (as paint does).
    const juce::Image& drawnImage (Key key, const std::function<void (juce::Graphics&)>& draw,
                                   const std::function<bool (juce::Image&)>& drawPixels);

    // A layer that covers its whole area with opaque pixels (say, a panel
    // that starts with a fill of the whole window) is kept as an RGB picture
    // once drawn when this is set: copying it then only sets pixels, where an
    // ARGB picture is blended pixel by pixel, and gives the same pixels
    // (drawn at the device's pixel scale 1 only).
    bool keepOpaqueAsRGB = false;

    // Forgets the image (it is redrawn by the next paint).
    void clear() noexcept                           { image = {}; }

    // Whether the image is up to date for key at pixel scale 1 (for tests).
    bool isDrawnFor (const Key& key) const noexcept { return image.isValid() && drawnFor == key; }

    // How often the layer has been drawn (for tests).
    int timesDrawn() const noexcept                 { return drawCount; }

private:
    static bool isOpaque (const juce::Image& argb);
    void drawIfNeeded (const Key& key, int w, int h, float sx, float sy, const std::function<void (juce::Graphics&)>& draw,
                       const std::function<bool (juce::Image&)>* drawPixels = nullptr);

    juce::Image image;
    Key drawnFor;
    int drawCount = 0;
};
