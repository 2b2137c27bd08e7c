/*
 * Keeps one drawn picture of a layer and copies it out until its key changes. paint sizes the
 * image from the device's scale, drawnImage fixes the scale at 1, and both rely on drawIfNeeded to
 * redraw when the stored key differs or the image is invalid. They share the one image, so a layer
 * used at two scales in turn is redrawn at every switch.
 */
#include "CachedLayer.h"

#include "WindowComposition.h"

void CachedLayer::paint (juce::Graphics& g, Key key, const std::function<void (juce::Graphics&)>& draw)
{
    paint (g, key, draw, {});
}

void CachedLayer::paint (juce::Graphics& g, Key key, const std::function<void (juce::Graphics&)>& draw,
                         const std::function<bool (juce::Image&)>& drawPixels)
{
    const auto area = key.area;

    // An empty area would make the divisions for sx and sy divide by zero.
    if (area.isEmpty())
        return;

    key.pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool unscaled = key.pixelScale == 1.0f;
    const int w = unscaled ? area.getWidth() : juce::jmax (1, juce::roundToInt ((float) area.getWidth() * key.pixelScale));
    const int h = unscaled ? area.getHeight() : juce::jmax (1, juce::roundToInt ((float) area.getHeight() * key.pixelScale));
    // Rounding shifts the real scale: a width of 101 at 1.25 gives 126 pixels, so sx is about
    // 1.2475. Drawing with sx and copying back with 1 / sx makes the image cover the area exactly.
    const float sx = (float) w / (float) area.getWidth(), sy = (float) h / (float) area.getHeight();

    drawIfNeeded (key, w, h, sx, sy, draw, drawPixels ? &drawPixels : nullptr);

    if (unscaled)
    {
        // A plain copy's pixels are the same under any clip; cut down to the
        // layer's area first, the renderer does not work through every
        // rectangle of a repaint made of many.
        juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (area))
            WindowComposition::drawImageAt (g, image, area.getX(), area.getY());
    }
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / sx, 1.0f / sy)
                                           .translated ((float) area.getX(), (float) area.getY()));
}

const juce::Image& CachedLayer::drawnImage (Key key, const std::function<void (juce::Graphics&)>& draw)
{
    return drawnImage (key, draw, {});
}

const juce::Image& CachedLayer::drawnImage (Key key, const std::function<void (juce::Graphics&)>& draw,
                                            const std::function<bool (juce::Image&)>& drawPixels)
{
    key.pixelScale = 1.0f;

    if (key.area.isEmpty())
        image = {};
    else
        drawIfNeeded (key, key.area.getWidth(), key.area.getHeight(), 1.0f, 1.0f, draw, drawPixels ? &drawPixels : nullptr);

    return image;
}

void CachedLayer::drawIfNeeded (const Key& key, int w, int h, float sx, float sy,
                                const std::function<void (juce::Graphics&)>& draw,
                                const std::function<bool (juce::Image&)>* drawPixels)
{
    if (isDrawnFor (key))
        return;

    const auto area = key.area;

    // A layer turned into RGB by its last drawing fails the ARGB test and gets a new image, since
    // a transparent start needs an alpha channel.
    if (image.isValid() && image.getFormat() == juce::Image::ARGB && image.getWidth() == w && image.getHeight() == h)
        image.clear (image.getBounds());
    else
        image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

    // When drawPixels returns false, whatever it has written stays beneath what draw paints, as
    // the image is not cleared again.
    if (drawPixels == nullptr || sx != 1.0f || sy != 1.0f || ! (*drawPixels) (image))
    {
        juce::Graphics layer (image);
        // Moves the area's corner to the image's origin, then scales: with the area at x = 100 and
        // sx = 1.5, x = 110 lands on 15.
        layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                .scaled (sx, sy));
        draw (layer);
    }

    // (On a scaled device the layer is drawn transformed, where the two
    // formats' edge pixels are blended differently: it stays ARGB there.)
    if (keepOpaqueAsRGB && sx == 1.0f && sy == 1.0f && isOpaque (image))
        image = image.convertedToFormat (juce::Image::RGB);

    drawnFor = key;
    ++drawCount;
}

bool CachedLayer::isOpaque (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = pixels.getLinePointer (y);

        // The cast holds only for ARGB pixels, so the check has to come before the conversion to
        // RGB.
        for (int x = 0; x < pixels.width; ++x)
            if (reinterpret_cast<const juce::PixelARGB*> (line + x * pixels.pixelStride)->getAlpha() != 0xff)
                return false;
    }

    return true;
}
