// Pictures for the tests that compare direct pixel fills with the
// framework's renderer: a textured opaque background, so that a blend that
// leaves a pixel unchanged and one that overwrites it differ, and a count of
// the pixels in which two pictures differ.
#pragma once

#include <juce_graphics/juce_graphics.h>

inline juce::Image texturedBackground (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (40 + 3 * x % 90), (juce::uint8) (20 + 5 * y % 70),
                                                  (juce::uint8) ((x * y) % 60), (juce::uint8) 255));
    return image;
}

inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;

    return n;
}
