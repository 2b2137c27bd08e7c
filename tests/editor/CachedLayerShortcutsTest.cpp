// The shortcuts a cached layer takes must give its pixels: a layer that
// covers its area with opaque pixels is kept as an RGB picture, whose copies
// must show exactly what copying the ARGB picture shows (a layer with any
// translucent pixel stays ARGB); a layer written straight into its pixels
// must be placed and copied as one drawn through Graphics.
#include "EditorFixture.h"

#include "CachedLayer.h"
#include "PixelFills.h"

namespace
{
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, bool opaque)
    {
        const auto r = area.toFloat();

        if (opaque)
            g.fillAll (juce::Colour (0xff22190f));

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffff1db), r.getTopLeft(),
                                                 juce::Colour (0x80b78c62), r.getBottomRight(), false));
        g.fillRoundedRectangle (r.reduced (2.7f), 6.3f);
        g.setColour (juce::Colour (0xff392515));
        g.setFont (juce::Font (12.5f, juce::Font::bold));
        g.drawText ("VARNO", area, juce::Justification::centred, true);
    }

    // What the layer paints over a patterned window, optionally only inside clip.
    juce::Image paintOver (CachedLayer& layer, juce::Rectangle<int> area, bool opaque, juce::Rectangle<int> clip = {})
    {
        juce::Image window (juce::Image::ARGB, 80, 50, true);
        juce::Graphics g (window);
        g.setColour (juce::Colour (0x7f3060a0));
        g.fillEllipse (5.0f, 3.0f, 60.0f, 40.0f);

        if (! clip.isEmpty())
            g.reduceClipRegion (clip);

        layer.paint (g, { area }, [&] (juce::Graphics& l) { drawPanel (l, area, opaque); });
        return window;
    }
}

TEST (CachedLayerShortcuts, AnOpaqueLayerKeptAsRGBCopiesTheSamePixels)
{
    const juce::Rectangle<int> area (7, 4, 61, 39);

    for (const bool opaque : { true, false })
    {
        SCOPED_TRACE (opaque ? "opaque" : "translucent");
        CachedLayer argb, rgb;
        rgb.keepOpaqueAsRGB = true;

        EXPECT_TRUE (imagesEqual (paintOver (rgb, area, opaque), paintOver (argb, area, opaque)));

        // Copied again (without drawing) into part of the window.
        const juce::Rectangle<int> part (20, 10, 17, 23);
        EXPECT_TRUE (imagesEqual (paintOver (rgb, area, opaque, part), paintOver (argb, area, opaque, part)));
        EXPECT_EQ (rgb.timesDrawn(), 1);

        const auto& kept = rgb.drawnImage ({ area }, [&] (juce::Graphics& l) { drawPanel (l, area, opaque); });
        EXPECT_EQ (kept.getFormat(), opaque ? juce::Image::RGB : juce::Image::ARGB);
        EXPECT_EQ (rgb.timesDrawn(), 1);
    }
}

// Drawn again for a new key, a layer kept as RGB starts from a clear ARGB
// picture: a layer that is no longer opaque shows what lies beneath it.
TEST (CachedLayerShortcuts, ALayerKeptAsRGBIsRedrawnOnAClearPicture)
{
    CachedLayer layer;
    layer.keepOpaqueAsRGB = true;
    const juce::Rectangle<int> area (0, 0, 30, 20);

    auto draw = [&] (float alpha, float state)
    {
        return layer.drawnImage ({ area, { state } }, [&] (juce::Graphics& l)
        {
            l.fillAll (juce::Colours::darkred.withAlpha (alpha));
        });
    };

    EXPECT_EQ (draw (1.0f, 0.0f).getFormat(), juce::Image::RGB);

    const auto translucent = draw (0.5f, 1.0f);
    EXPECT_EQ (translucent.getFormat(), juce::Image::ARGB);
    juce::Image expected (juce::Image::ARGB, 30, 20, true);
    juce::Graphics (expected).fillAll (juce::Colours::darkred.withAlpha (0.5f));
    EXPECT_TRUE (imagesEqual (translucent, expected));
}

// A turned picture written straight into the layer's pixels, copied at an
// opacity into a window, against the same layer drawn through Graphics; and a
// plain copy, which the direct writer leaves to Graphics.
TEST (CachedLayerShortcuts, ALayerWrittenIntoItsPixelsMatchesOneDrawnThroughGraphics)
{
    const auto picture = makeDiscImage (48, juce::Colour (0xffc08040));
    const juce::Rectangle<int> area (9, 6, 52, 41);

    struct Case { float angle, size; };

    for (const auto& c : { Case { 0.6f, 37.3f }, Case { 2.2f, 44.0f }, Case { 0.0f, 48.0f } })
    {
        SCOPED_TRACE (c.angle);
        const auto square = juce::Rectangle<float> (c.size, c.size).withCentre (area.toFloat().getCentre() + juce::Point<float> (0.3f, -0.7f));
        const auto turn = juce::AffineTransform::rotation (c.angle, square.getCentreX(), square.getCentreY());

        auto draw = [&] (juce::Graphics& l)
        {
            l.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            l.addTransform (turn);
            l.drawImage (picture, square);
        };

        int directWrites = 0;
        auto drawPixels = [&] (juce::Image& layer)
        {
            const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                       .getTransformToFit (picture.getBounds().toFloat(), square)
                                       .followedBy (turn.translated ((float) -area.getX(), (float) -area.getY()));
            const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
            const bool drawn = PixelFills::drawImageTransformed (pixels, layer.getBounds(), picture, transform, 255);
            directWrites += drawn ? 1 : 0;
            return drawn;
        };

        auto window = [&] (bool direct)
        {
            CachedLayer layer;
            juce::Image image (juce::Image::ARGB, 80, 60, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff203040));
            g.setOpacity (0.62f);

            if (direct)
                layer.paint (g, { area }, draw, drawPixels);
            else
                layer.paint (g, { area }, draw);

            return image;
        };

        EXPECT_TRUE (imagesEqual (window (true), window (false)));
        EXPECT_EQ (directWrites, c.angle == 0.0f && c.size == 48.0f ? 0 : 1);
    }
}
