// Copying a picture into the window must give every pixel that the
// framework's drawImageAt gives on the same Graphics: a run's first pixel or
// an edge pixel of a curved clip blended at the wrong level, an opacity
// rounded the other way, a row taken from the wrong line of the picture or a
// run that spills past the clip shows as a changed pixel.
#include "WindowComposition.h"

#include "PixelComparison.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    constexpr int imageWidth = 96, imageHeight = 72;

    // Random pixels: in an ARGB picture clear, opaque and translucent ones
    // (premultiplied, as the image keeps them).
    juce::Image randomPicture (juce::Image::PixelFormat format, int width, int height, juce::Random& random)
    {
        juce::Image image (format, width, height, true);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const int kind = random.nextInt (4);
                const auto alpha = (juce::uint8) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                      (juce::uint8) random.nextInt (256), alpha));
            }

        return image;
    }

    // A window picture: opaque, or with translucent pixels as well.
    juce::Image windowPicture (bool opaque, juce::Random& random)
    {
        auto image = texturedBackground (juce::Image::ARGB, imageWidth, imageHeight);

        if (! opaque)
            for (int i = 0; i < imageWidth * imageHeight / 3; ++i)
                image.setPixelAt (random.nextInt (imageWidth), random.nextInt (imageHeight),
                                  juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)));

        return image;
    }

    struct Setting
    {
        // Sets up the Graphics' clip (rectangles, or a curved path that makes
        // it an edge table with partly covered pixels) and origin.
        std::function<void (juce::Graphics&)> clip;
        juce::Point<int> origin;
        float opacity;
    };

    Setting randomSetting (juce::Random& random, int k)
    {
        Setting s;
        s.origin = { random.nextInt (21) - 10, random.nextInt (21) - 10 };
        const float opacities[] = { 1.0f, 0.0f, 0.5f, 0.996f, 0.999f, 0.003f };
        s.opacity = k % 3 == 0 ? random.nextFloat() : opacities[(k / 3) % 6];

        juce::RectangleList<int> rectangles;

        for (int i = 1 + random.nextInt (5); --i >= 0;)
            rectangles.add ({ random.nextInt (imageWidth - 10), random.nextInt (imageHeight - 10), 10 + random.nextInt (60), 8 + random.nextInt (50) });

        juce::Path curve;
        curve.addEllipse ((float) random.nextInt (50) + random.nextFloat(), (float) random.nextInt (40) + random.nextFloat(),
                          10.0f + 60.0f * random.nextFloat(), 10.0f + 40.0f * random.nextFloat());
        curve.addTriangle (random.nextFloat() * 96.0f, random.nextFloat() * 72.0f, random.nextFloat() * 96.0f,
                           random.nextFloat() * 72.0f, random.nextFloat() * 96.0f, random.nextFloat() * 72.0f);
        const auto hole = juce::Rectangle<int> (random.nextInt (imageWidth), random.nextInt (imageHeight), 12, 9);

        switch (k % 4)
        {
            case 0:  s.clip = [] (juce::Graphics&) {}; break;
            case 1:  s.clip = [rectangles] (juce::Graphics& g) { g.reduceClipRegion (rectangles); }; break;
            case 2:  s.clip = [curve] (juce::Graphics& g) { g.reduceClipRegion (curve); }; break;
            default: s.clip = [rectangles, hole] (juce::Graphics& g) { g.reduceClipRegion (rectangles); g.excludeClipRegion (hole); }; break;
        }

        return s;
    }

    void prepare (juce::Graphics& g, const Setting& s)
    {
        s.clip (g);
        g.setOrigin (s.origin);
        g.setOpacity (s.opacity);
    }
}

TEST (WindowComposition, ACopyGivesTheFrameworksPixels)
{
    juce::Random random (1783);
    int changing = 0;

    for (int k = 0; k < 240; ++k)
    {
        const auto format = k % 2 == 0 ? juce::Image::ARGB : juce::Image::RGB;
        const auto picture = randomPicture (format, 1 + random.nextInt (80), 1 + random.nextInt (60), random);
        const auto setting = randomSetting (random, k / 2);
        const int x = random.nextInt (80) - 20, y = random.nextInt (60) - 15;
        const auto window = windowPicture (k % 5 != 0, random);

        auto expected = window.createCopy();
        {
            juce::Graphics g (expected);
            prepare (g, setting);
            g.drawImageAt (picture, x, y);
        }

        auto copied = window.createCopy();
        {
            juce::Graphics g (copied);
            prepare (g, setting);
            ASSERT_TRUE (WindowComposition::copyImageAt (g, picture, x, y)) << "case " << k;
        }

        EXPECT_EQ (differingPixels (copied, expected), 0) << "case " << k << " format " << format << " at " << x << ", " << y
                                                          << " opacity " << setting.opacity;
        changing += differingPixels (expected, window) > 0 ? 1 : 0;
    }

    // Most cases draw something (the rest lie outside the clip, or draw at
    // an opacity that rounds to clear).
    EXPECT_GT (changing, 120);
}

TEST (WindowComposition, WhatItCannotCopyIsLeftToTheFramework)
{
    juce::Random random (5);
    const auto picture = randomPicture (juce::Image::ARGB, 40, 30, random);
    const auto window = windowPicture (true, random);

    // A scaled context: the picture is resampled.
    {
        auto expected = window.createCopy(), drawn = window.createCopy();
        juce::Graphics e (expected), d (drawn);
        e.addTransform (juce::AffineTransform::scale (1.5f));
        d.addTransform (juce::AffineTransform::scale (1.5f));
        EXPECT_FALSE (WindowComposition::copyImageAt (d, picture, 7, 5));
        e.drawImageAt (picture, 7, 5);
        WindowComposition::drawImageAt (d, picture, 7, 5);
        EXPECT_EQ (differingPixels (drawn, expected), 0);
    }

    // A window picture that is not ARGB.
    {
        auto rgbWindow = window.convertedToFormat (juce::Image::RGB);
        auto expected = rgbWindow.createCopy();
        juce::Graphics e (expected), d (rgbWindow);
        EXPECT_FALSE (WindowComposition::copyImageAt (d, picture, 3, 4));
        e.drawImageAt (picture, 3, 4);
        WindowComposition::drawImageAt (d, picture, 3, 4);
        EXPECT_EQ (differingPixels (rgbWindow, expected), 0);
    }
}
