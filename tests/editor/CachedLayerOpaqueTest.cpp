// A cached layer that covers its area with opaque pixels is kept as an RGB
// picture: its copies must show exactly what copying the ARGB picture shows,
// and a layer with any translucent pixel must stay ARGB.
#include "EditorFixture.h"

#include "CachedLayer.h"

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

TEST (CachedLayerOpaque, AnOpaqueLayerKeptAsRGBCopiesTheSamePixels)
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
TEST (CachedLayerOpaque, ALayerKeptAsRGBIsRedrawnOnAClearPicture)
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
