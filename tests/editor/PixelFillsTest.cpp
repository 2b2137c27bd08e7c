// The direct fills must give exactly the pixels the framework's renderer
// gives for the same call on an image clipped to one rectangle: a sample
// taken at the wrong sub-pixel step, a run blended with the wrong level, a
// clear sample that is not skipped cleanly, or a shape's table cut at its own
// border shows as a changed pixel.
#include "PixelFills.h"

#include "PixelComparison.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int imageWidth = 120, imageHeight = 90;

    // Opaque, in either format the fills draw on.
    juce::Image background (juce::Image::PixelFormat format = juce::Image::ARGB)
    {
        return texturedBackground (format, imageWidth, imageHeight);
    }

    // A reel-like picture: an opaque textured disc with a clear hole and clear
    // corners, a flat ring and a soft translucent rim.
    juce::Image discPicture (int size)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        const float c = 0.5f * (float) size;

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const float d = std::hypot ((float) x + 0.5f - c, (float) y + 0.5f - c) / c;

                if (d > 1.0f || d < 0.18f)
                    continue;

                const auto alpha = (juce::uint8) (d > 0.9f ? 255.0f * (1.0f - d) * 10.0f : 255.0f);
                const bool flat = d > 0.55f && d < 0.7f;
                const auto colour = flat ? juce::Colour (0xff8a6a3a)
                                         : juce::Colour ((juce::uint8) (90 + (x * 7) % 120), (juce::uint8) (60 + (y * 11) % 100),
                                                         (juce::uint8) ((x + y) % 80), (juce::uint8) 255);
                image.setPixelAt (x, y, colour.withAlpha (alpha));
            }

        return image;
    }

    struct TransformCase
    {
        float angle, scale, x, y;
        float opacity;
        juce::Rectangle<int> clip;
    };
}

TEST (PixelFills, ATransformedPictureGivesTheRenderersPixels)
{
    const auto picture = discPicture (67);
    const juce::Rectangle<int> whole (imageWidth, imageHeight);

    std::vector<TransformCase> cases {
        { 0.8f, 0.55f, 20.3f, 11.7f, 1.0f, whole },
        { 2.9f, 0.55f, 21.0f, 12.0f, 1.0f, whole },
        { -1.3f, 1.37f, 4.6f, -9.2f, 1.0f, whole },            // larger than the image, cut at its edges
        { 0.0003f, 0.8f, 30.5f, 20.25f, 1.0f, whole },         // nearly upright, still transformed
        { 5.1f, 0.61f, 40.2f, 30.9f, 0.5f, whole },             // translucent
        { 1.1f, 0.9f, 15.4f, 8.8f, 0.998f, { 22, 17, 61, 40 } },  // clip cutting its rows
        { 4.4f, 0.7f, 60.1f, 44.4f, 0.12f, { 0, 50, 120, 40 } },
    };

    juce::Random random (61);

    for (int i = 0; i < 30; ++i)
        cases.push_back ({ random.nextFloat() * 6.3f, 0.4f + random.nextFloat(), random.nextFloat() * 80.0f - 10.0f,
                           random.nextFloat() * 60.0f - 10.0f, i % 3 == 0 ? random.nextFloat() : 1.0f,
                           { random.nextInt (40), random.nextInt (30), 30 + random.nextInt (90), 20 + random.nextInt (70) } });

    const size_t fixedCases = 7;
    int randomCasesDrawing = 0;

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto& c = cases[k];
        const auto area = juce::Rectangle<float> (c.x, c.y, c.scale * 67.0f, c.scale * 67.0f);
        const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (picture.getBounds().toFloat(), area);
        const auto transform = fit.followedBy (juce::AffineTransform::rotation (c.angle, area.getCentreX(), area.getCentreY()));

        auto expected = background (format);
        {
            juce::Graphics g (expected);
            g.reduceClipRegion (c.clip);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.setOpacity (c.opacity);
            g.drawImageTransformed (picture, transform);
        }

        auto drawn = background (format);
        {
            const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
            ASSERT_TRUE (PixelFills::drawImageTransformed (data, c.clip, picture, transform,
                                                           juce::Colours::black.withAlpha (c.opacity).getAlpha()))
                << "case " << k << " format " << format;
        }

        const bool drawsSomething = differingPixels (expected, background (format)) > 0;
        EXPECT_TRUE (drawsSomething || k >= fixedCases) << "case " << k << " format " << format;
        randomCasesDrawing += k >= fixedCases && drawsSomething ? 1 : 0;
        EXPECT_EQ (differingPixels (drawn, expected), 0) << "case " << k << " format " << format;
    }

    EXPECT_GT (randomCasesDrawing, 40);
}

// Pictures of other sizes and shapes (down to two pixels across, where every
// sample sits at an edge) with random translucent pixels and clear patches.
TEST (PixelFills, ATransformedPictureOfAnySizeGivesTheRenderersPixels)
{
    juce::Random random (907);
    int drawing = 0;

    for (int k = 0; k < 60; ++k)
    {
        const int w = 2 + random.nextInt (k % 3 == 0 ? 6 : 90), h = 2 + random.nextInt (k % 4 == 0 ? 6 : 70);
        juce::Image picture (juce::Image::ARGB, w, h, true);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x / 5 + y / 4) % 3 != 0)
                    picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) (random.nextBool() ? 255 : random.nextInt (256))));

        const auto area = juce::Rectangle<float> (random.nextFloat() * 70.0f - 10.0f, random.nextFloat() * 50.0f - 10.0f,
                                                  5.0f + random.nextFloat() * 70.0f, 5.0f + random.nextFloat() * 60.0f);
        const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                   .getTransformToFit (picture.getBounds().toFloat(), area)
                                   .followedBy (juce::AffineTransform::rotation (random.nextFloat() * 6.3f, area.getCentreX(), area.getCentreY()));
        const float opacity = k % 2 == 0 ? 1.0f : random.nextFloat();
        const juce::Rectangle<int> clip (random.nextInt (30), random.nextInt (20), 40 + random.nextInt (80), 30 + random.nextInt (60));

        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            auto expected = background (format);
            {
                juce::Graphics g (expected);
                g.reduceClipRegion (clip);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.setOpacity (opacity);
                g.drawImageTransformed (picture, transform);
            }

            auto drawn = background (format);
            {
                const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
                ASSERT_TRUE (PixelFills::drawImageTransformed (data, clip, picture, transform,
                                                               juce::Colours::black.withAlpha (opacity).getAlpha()))
                    << "case " << k << " format " << format;
            }

            EXPECT_EQ (differingPixels (drawn, expected), 0) << "case " << k << " (" << w << " x " << h << ") format " << format;
            drawing += differingPixels (expected, background (format)) > 0 ? 1 : 0;
        }
    }

    EXPECT_GT (drawing, 100) << "of 120";
}

// Samples kept and blended again must give what drawing afresh gives at each
// opacity: a sample blended at the level of the wrong kind of pixel (a run's,
// an edge's, a full edge's), an opacity rounded the other way, or samples
// kept after the transform, clip or picture changed show as changed pixels.
TEST (PixelFills, KeptSamplesGiveTheRenderersPixelsAtEveryOpacity)
{
    const auto disc = discPicture (41);
    const auto other = discPicture (29);
    const juce::Rectangle<int> whole (imageWidth, imageHeight);
    juce::Random random (4411);
    PixelFills::SampledPicture kept;
    int preparedCases = 0;

    for (int k = 0; k < 24; ++k)
    {
        const auto& picture = k % 5 == 4 ? other : disc;
        const auto size = (float) picture.getWidth();
        const auto area = juce::Rectangle<float> (random.nextFloat() * 80.0f - 10.0f, random.nextFloat() * 60.0f - 10.0f,
                                                  size * (0.5f + random.nextFloat()), size * (0.5f + random.nextFloat()));
        // Turned, or only stretched (as a lamp is), which leaves edge pixels
        // on whole and part pixels.
        const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (picture.getBounds().toFloat(), area);
        const auto transform = k % 3 == 0 ? fit : fit.followedBy (juce::AffineTransform::rotation (random.nextFloat() * 6.3f, area.getCentreX(),
                                                                                                     area.getCentreY()));
        const auto clip = k % 2 == 0 ? whole : juce::Rectangle<int> (random.nextInt (40), random.nextInt (30), 30 + random.nextInt (90),
                                                                     20 + random.nextInt (70));

        ASSERT_TRUE (kept.prepare (imageWidth, imageHeight, clip, picture, transform)) << "case " << k;
        ++preparedCases;

        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
            for (const int alpha : { 255, 254, 253, 200, 128, 37, 1, 0 })
            {
                auto expected = background (format);
                {
                    const juce::Image::BitmapData data (expected, juce::Image::BitmapData::readWrite);
                    ASSERT_TRUE (PixelFills::drawImageTransformed (data, clip, picture, transform, alpha));
                }

                auto drawn = background (format);
                {
                    const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
                    kept.blend (data, alpha);
                }

                EXPECT_EQ (differingPixels (drawn, expected), 0) << "case " << k << " format " << format << " alpha " << alpha;
            }
    }

    EXPECT_EQ (preparedCases, 24);

    // What the renderer draws itself is not kept.
    EXPECT_FALSE (kept.prepare (imageWidth, imageHeight, whole, disc, juce::AffineTransform::translation (3.0f, 4.0f)));
    EXPECT_FALSE (kept.prepare (imageWidth, imageHeight, whole, disc.convertedToFormat (juce::Image::RGB),
                                juce::AffineTransform::rotation (0.3f)));
}

TEST (PixelFills, APlainCopyIsLeftToTheRenderer)
{
    auto image = background();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const auto picture = discPicture (20);

    EXPECT_FALSE (PixelFills::drawImageTransformed (data, image.getBounds(), picture, juce::AffineTransform::translation (3.2f, 4.0f), 255));
    EXPECT_FALSE (PixelFills::drawImageTransformed (data, image.getBounds(), picture.convertedToFormat (juce::Image::RGB),
                                                    juce::AffineTransform::rotation (0.5f), 255));
    EXPECT_FALSE (PixelFills::drawImageTransformed (data, image.getBounds(), picture, juce::AffineTransform::scale (0.0f), 255));
}

TEST (PixelFills, AFilledPathGivesTheRenderersPixels)
{
    struct PathCase
    {
        juce::Rectangle<float> ellipse;
        juce::Colour colour;
        juce::Point<int> origin;          // the shape is drawn translated by minus this
        juce::Rectangle<int> clip;
    };

    const juce::Rectangle<int> whole (imageWidth, imageHeight);
    std::vector<PathCase> cases {
        { { 10.3f, 12.7f, 9.12f, 9.12f }, juce::Colour (0xffff8326).withAlpha (0.37f), {}, whole },
        { { 3.05f, 4.95f, 2.28f, 2.28f }, juce::Colour (0xfffff0c7), {}, whole },           // opaque: runs replace
        { { 40.5f, 20.5f, 1.14f, 1.14f }, juce::Colour (0xfffff0c7).withAlpha (0.81f), {}, whole },
        { { 23.0f, 9.0f, 11.0f, 7.0f }, juce::Colour (0xff40a0ff).withAlpha (0.5f), {}, whole },   // edges on whole pixels
        { { -3.4f, 30.2f, 13.7f, 13.7f }, juce::Colour (0xffff8326).withAlpha (0.6f), {}, { 2, 3, 50, 37 } },
        { { 110.6f, 81.3f, 11.4f, 11.4f }, juce::Colour (0xffff8326).withAlpha (0.9f), {}, whole },
        { { 810.25f, 433.5f, 6.3f, 6.3f }, juce::Colour (0xfffff0c7).withAlpha (0.7f), { 760, 400 }, whole },
        { { 20.0f, 20.0f, 60.0f, 40.0f }, juce::Colour (0xff202020).withAlpha (0.3f), {}, { 30, 25, 20, 10 } },
    };

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto& c = cases[k];
        juce::Path path;
        path.addEllipse (c.ellipse);

        // The whole image as the renderer draws it; the fill writes only the
        // part from origin on, into an image of its own.
        juce::Image whole (format, imageWidth + c.origin.x, imageHeight + c.origin.y, true);
        {
            juce::Graphics g (whole);
            g.drawImageAt (background (format), c.origin.x, c.origin.y);
            g.reduceClipRegion (c.clip + c.origin);
            g.setColour (c.colour);
            g.fillEllipse (c.ellipse);
        }
        const auto expected = whole.getClippedImage ({ c.origin.x, c.origin.y, imageWidth, imageHeight }).createCopy();

        auto drawn = background (format);
        {
            const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
            PixelFills::fillPath (data, c.origin, c.clip + c.origin, path, c.colour);
        }

        EXPECT_GT (differingPixels (expected, background (format)), 0) << "case " << k << " format " << format;
        EXPECT_EQ (differingPixels (drawn, expected), 0) << "case " << k << " format " << format;
    }
}

// A picture at opacity as Graphics::drawImageAt draws it: the renderer blends
// the first pixel of each row at a level one above the rest, and plainly from
// near-full opacity on; a wrong level at either shows as a changed pixel.
TEST (PixelFills, APictureAtOpacityGivesTheRenderersPixels)
{
    const auto picture = discPicture (37);

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        for (const float opacity : { 1.0f, 0.999f, 0.995f, 0.992f, 0.99f, 0.7f, 0.31f, 0.004f, 0.0f })
            for (const juce::Point<int> position : { juce::Point<int> (0, 0), { 50, 17 }, { 83, 53 } })
            {
                auto expected = background (format);
                {
                    juce::Graphics g (expected);
                    g.setOpacity (opacity);
                    g.drawImageAt (picture, position.x, position.y);
                }

                auto drawn = background (format);
                {
                    const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
                    ASSERT_TRUE (PixelFills::drawImageAt (data, picture, position, juce::Colours::black.withAlpha (opacity).getAlpha()));
                }

                EXPECT_TRUE (opacity < 0.1f || differingPixels (expected, background (format)) > 0);
                EXPECT_EQ (differingPixels (drawn, expected), 0) << "opacity " << opacity << " at " << position.toString() << " format " << format;
            }
}

TEST (PixelFills, APictureOutsideTheImageIsLeftToTheRenderer)
{
    auto image = background();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const auto picture = discPicture (20);

    EXPECT_FALSE (PixelFills::drawImageAt (data, picture, { 101, 10 }, 255));
    EXPECT_FALSE (PixelFills::drawImageAt (data, picture, { -1, 10 }, 255));
    EXPECT_FALSE (PixelFills::drawImageAt (data, picture.convertedToFormat (juce::Image::RGB), { 10, 10 }, 255));
    EXPECT_TRUE (PixelFills::drawImageAt (data, picture, { 100, 70 }, 255));
}
