#include "CachedLayer.h"

void CachedLayer::paint (juce::Graphics& g, Key key, const std::function<void (juce::Graphics&)>& draw)
{
    if (key.width <= 0 || key.height <= 0)
        return;

    key.pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool unscaled = key.pixelScale == 1.0f;

    if (! isDrawnFor (key))
    {
        const int w = unscaled ? key.width : juce::roundToInt ((float) key.width * key.pixelScale);
        const int h = unscaled ? key.height : juce::roundToInt ((float) key.height * key.pixelScale);

        if (image.isValid() && image.getWidth() == w && image.getHeight() == h)
            image.clear (image.getBounds());
        else
            image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

        juce::Graphics layer (image);

        if (! unscaled)
            layer.addTransform (juce::AffineTransform::scale ((float) w / (float) key.width,
                                                              (float) h / (float) key.height));

        draw (layer);
        drawnFor = key;
        ++drawCount;
    }

    if (unscaled)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) key.width / (float) image.getWidth(),
                                                                     (float) key.height / (float) image.getHeight()));
}
