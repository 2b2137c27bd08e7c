// The plates' polygon fills must give exactly what the framework's renderer
// gives. A stroked wave: its outline corner for corner as the framework's
// stroker makes it (curved joints, butt ends), and the filled pixels of many
// random waves of every kind the Krisp plate draws (smooth, jagged, flat,
// with repeated and nearly repeated points), at random sizes, sub-pixel
// offsets, widths, colours and clips, in both pixel formats. An ellipse: the
// corners of the framework's flattened path, and Graphics::fillEllipse's
// pixels, from spark size up.
#include "EllipseOutline.h"
#include "PixelComparison.h"
#include "PixelFills.h"
#include "PolygonTable.h"
#include "StrokeOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // The polyline's points as the Krisp plate lays them out: x evenly across
    // [x0, x0 + width], y about centreY, faded in and out at the ends.
    std::vector<juce::Point<float>> wave (juce::Random& random, int numPoints, float x0, float width, float centreY, float height)
    {
        std::vector<float> values ((size_t) numPoints);
        const int kind = random.nextInt (6);
        const float frequency = 0.02f + 0.6f * random.nextFloat();

        for (int i = 0; i < numPoints; ++i)
        {
            float v = 0.0f;

            switch (kind)
            {
                case 0:  v = std::sin (frequency * (float) i) * std::sin (0.013f * (float) i); break;      // smooth
                case 1:  v = 2.0f * random.nextFloat() - 1.0f; break;                                     // jagged
                case 2:  v = (i / 7) % 2 == 0 ? 0.9f : -0.9f; break;                                     // square, with flat runs
                case 3:  v = i < numPoints / 3 ? 0.0f : std::sin (frequency * (float) i); break;         // silence, then sound
                case 4:  v = (float) juce::roundToInt (8.0f * std::sin (frequency * (float) i)) / 8.0f; break;   // repeated levels
                default: v = random.nextFloat() < 0.3f ? 1.5f : 0.0004f * random.nextFloat(); break;     // clipped spikes, near-zero steps
            }

            values[(size_t) i] = v;
        }

        std::vector<juce::Point<float>> points;

        for (int i = 0; i < numPoints; ++i)
        {
            const float t = (float) i / (float) (numPoints - 1);
            const float fade = juce::jmin (1.0f, 12.0f * juce::jmin (t, 1.0f - t));
            const float a = juce::jlimit (-1.0f, 1.0f, values[(size_t) i]);
            points.push_back ({ x0 + width * t, centreY - fade * a * height * 0.48f });
        }

        return points;
    }

    juce::Path pathThrough (const std::vector<juce::Point<float>>& points)
    {
        juce::Path path;
        path.startNewSubPath (points.front());

        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);

        return path;
    }
}

TEST (PolygonFills, TheOutlineHasTheFrameworksCornersInOrder)
{
    juce::Random random (7);
    StrokeOutline outline;

    for (int k = 0; k < 300; ++k)
    {
        const int numPoints = k % 10 == 0 ? 2 + random.nextInt (5) : 256;
        const float width = 30.0f + 380.0f * random.nextFloat();
        const float height = 20.0f + 200.0f * random.nextFloat();
        const auto points = wave (random, numPoints, 5.0f + 50.0f * random.nextFloat(), width,
                                  height + 100.0f * random.nextFloat(), height);
        const float thickness = k % 3 == 0 ? 4.3f : (k % 3 == 1 ? 1.15f : 0.3f + 8.0f * random.nextFloat());

        juce::Path stroke;
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
            .createStrokedPath (stroke, pathThrough (points));

        outline.make (points.data(), (int) points.size(), thickness);
        const auto& corners = outline.corners();

        // The framework's path: one sub-path of straight lines, closed.
        std::vector<juce::Point<float>> expected;
        int closes = 0;

        for (juce::Path::Iterator i (stroke); i.next();)
        {
            if (i.elementType == juce::Path::Iterator::startNewSubPath || i.elementType == juce::Path::Iterator::lineTo)
                expected.push_back ({ i.x1, i.y1 });
            else if (i.elementType == juce::Path::Iterator::closePath)
                ++closes;
            else
                ADD_FAILURE() << "a curve in the stroke";
        }

        ASSERT_EQ (closes, 1) << "wave " << k;
        ASSERT_EQ (corners.size(), expected.size()) << "wave " << k;

        for (size_t i = 0; i < corners.size(); ++i)
            ASSERT_TRUE (corners[i].x == expected[i].x && corners[i].y == expected[i].y)
                << "wave " << k << " corner " << i << ": " << corners[i].toString() << " against " << expected[i].toString();

        EXPECT_GT (outline.returnStart(), 1);
        EXPECT_LT (outline.returnStart(), (int) corners.size());
    }
}

TEST (PolygonFills, AStrokedWaveGivesTheRenderersPixels)
{
    juce::Random random (2026);
    StrokeOutline outline;
    PolygonTable table;
    int drawnPixels = 0;

    for (int k = 0; k < 240; ++k)
    {
        const auto format = k % 2 == 0 ? juce::Image::ARGB : juce::Image::RGB;
        const int imageWidth = 40 + random.nextInt (380), imageHeight = 30 + random.nextInt (200);

        // The wave may reach past the image's edges; the picture drawn on may
        // lie anywhere in the renderer's coordinates (origin).
        const juce::Point<int> origin (random.nextInt (3) == 0 ? random.nextInt (900) : 0, random.nextInt (3) == 0 ? random.nextInt (500) : 0);
        const float x0 = (float) origin.x - 10.0f + (float) (imageWidth + 20) * 0.1f * random.nextFloat();
        const float width = (float) imageWidth * (0.5f + 0.6f * random.nextFloat());
        const float centreY = (float) origin.y + (float) imageHeight * (0.2f + 0.6f * random.nextFloat());
        const float height = (float) imageHeight * (0.2f + 1.0f * random.nextFloat());
        const auto points = wave (random, 256, x0, width, centreY, height);
        const float thickness = k % 3 == 0 ? 4.3f : (k % 3 == 1 ? 1.15f : 0.3f + 8.0f * random.nextFloat());
        const auto colour = juce::Colour (random.nextInt()).withAlpha (k % 5 == 0 ? 1.0f : random.nextFloat());

        juce::Rectangle<int> clip (imageWidth, imageHeight);

        if (k % 4 == 1)
            clip = { random.nextInt (imageWidth / 2), random.nextInt (imageHeight / 2), 1 + random.nextInt (imageWidth), 1 + random.nextInt (imageHeight) };

        juce::Image whole (format, imageWidth + origin.x, imageHeight + origin.y, true);
        {
            juce::Graphics g (whole);
            g.drawImageAt (texturedBackground (format, imageWidth, imageHeight), origin.x, origin.y);
            g.reduceClipRegion (clip + origin);
            g.setColour (colour);
            g.strokePath (pathThrough (points), juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
        const auto expected = whole.getClippedImage ({ origin.x, origin.y, imageWidth, imageHeight }).createCopy();

        auto drawn = texturedBackground (format, imageWidth, imageHeight);
        {
            outline.make (points.data(), (int) points.size(), thickness);
            const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
            PixelFills::fillPolygon (data, origin, clip + origin, table, outline.corners().data(),
                                     (int) outline.corners().size(), outline.returnStart(), colour);
        }

        drawnPixels += differingPixels (expected, texturedBackground (format, imageWidth, imageHeight));
        ASSERT_EQ (differingPixels (drawn, expected), 0) << "wave " << k << " format " << format << " thickness " << thickness;
    }

    // The waves did draw (a comparison of untouched pictures proves nothing).
    EXPECT_GT (drawnPixels, 100000);
}

TEST (PolygonFills, AnyCornerSplitGivesTheSameTable)
{
    // The split only orders the work: a polygon whose stretches run every
    // which way (a star) fills the same with any split.
    std::vector<juce::Point<float>> star;

    for (int i = 0; i < 41; ++i)
    {
        const float angle = 2.7f * (float) i;
        const float radius = i % 2 == 0 ? 37.3f : 11.9f;
        star.push_back ({ 50.2f + radius * std::sin (angle), 40.7f + radius * std::cos (angle) });
    }

    const auto colour = juce::Colour (0xffffce72).withAlpha (0.8f);
    PolygonTable table;
    juce::Image first;

    for (int split : { 0, 1, 13, 20, 40, 41 })
    {
        auto drawn = texturedBackground (juce::Image::ARGB, 100, 80);
        {
            const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
            PixelFills::fillPolygon (data, {}, drawn.getBounds(), table, star.data(), (int) star.size(), split, colour);
        }

        if (! first.isValid())
        {
            juce::Path path;
            path.startNewSubPath (star.front());

            for (size_t i = 1; i < star.size(); ++i)
                path.lineTo (star[i]);

            path.closeSubPath();
            auto expected = texturedBackground (juce::Image::ARGB, 100, 80);
            {
                juce::Graphics g (expected);
                g.setColour (colour);
                g.fillPath (path);
            }

            EXPECT_EQ (differingPixels (drawn, expected), 0);
            first = drawn;
        }
        else
        {
            EXPECT_EQ (differingPixels (drawn, first), 0) << "split " << split;
        }
    }
}

TEST (PolygonFills, AnEllipseHasTheFlattenedPathsCornersAndPixels)
{
    // Ellipses of every size a spark or its glow takes and more, at sub-pixel
    // positions, against the points the framework's flattening gives for
    // Path::addEllipse and the pixels of Graphics::fillEllipse.
    juce::Random random (41);
    std::vector<juce::Point<float>> corners;
    PolygonTable table;

    for (int k = 0; k < 400; ++k)
    {
        const float w = k % 4 == 0 ? 0.2f + 2.0f * random.nextFloat() : 0.5f + 40.0f * random.nextFloat();
        const float h = k % 3 == 0 ? w : 0.5f + 40.0f * random.nextFloat();
        const juce::Rectangle<float> area (-8.0f + 100.0f * random.nextFloat(), -8.0f + 80.0f * random.nextFloat(), w, h);

        EllipseOutline::make (area, corners);

        juce::Path path;
        path.addEllipse (area);
        std::vector<juce::Point<float>> expected;

        for (juce::PathFlatteningIterator i (path); i.next();)
        {
            if (expected.empty())
                expected.push_back ({ i.x1, i.y1 });

            expected.push_back ({ i.x2, i.y2 });
        }

        ASSERT_EQ (corners.size(), expected.size()) << "ellipse " << k;

        for (size_t i = 0; i < corners.size(); ++i)
            ASSERT_TRUE (corners[i].x == expected[i].x && corners[i].y == expected[i].y) << "ellipse " << k << " corner " << i;

        const auto format = k % 2 == 0 ? juce::Image::ARGB : juce::Image::RGB;
        const auto colour = juce::Colour (random.nextInt()).withAlpha (k % 5 == 0 ? 1.0f : random.nextFloat());
        const juce::Rectangle<int> clip = k % 4 == 1 ? juce::Rectangle<int> (random.nextInt (60), random.nextInt (40), 1 + random.nextInt (60), 1 + random.nextInt (50))
                                                     : juce::Rectangle<int> (100, 80);

        auto expectedPixels = texturedBackground (format, 100, 80);
        {
            juce::Graphics g (expectedPixels);
            g.reduceClipRegion (clip);
            g.setColour (colour);
            g.fillEllipse (area);
        }

        auto drawn = texturedBackground (format, 100, 80);
        {
            const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
            PixelFills::fillPolygon (data, {}, clip, table, corners.data(), (int) corners.size(), (int) corners.size() / 2, colour);
        }

        ASSERT_EQ (differingPixels (drawn, expectedPixels), 0) << "ellipse " << k << " format " << format;
    }
}

namespace
{
    // A picture whose pixels are of every opacity, so that a blend that gets
    // the destination's alpha wrong shows.
    juce::Image translucentBackground (int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (30 + 7 * x % 200), (juce::uint8) (90 + 3 * y % 150),
                                                      (juce::uint8) ((x * y) % 250), (juce::uint8) ((x * 13 + y * 29) % 256)));
        return image;
    }

    juce::Path closedPathThrough (const std::vector<juce::Point<float>>& corners)
    {
        auto path = pathThrough (corners);
        path.closeSubPath();
        return path;
    }

    // Random polygons of the kinds whose runs and levels differ: stars that
    // overlap themselves (windings past one line's worth), wide boxes with
    // fractional edges (long runs at partial levels on their top and bottom
    // lines), long nearly flat slivers, shapes with corners on half pixels,
    // and tiny ones within a pixel or two.
    std::vector<juce::Point<float>> randomPolygon (juce::Random& random, int kind, float width, float height)
    {
        std::vector<juce::Point<float>> corners;
        const float cx = -10.0f + (width + 20.0f) * random.nextFloat();
        const float cy = -10.0f + (height + 20.0f) * random.nextFloat();

        switch (kind)
        {
            case 0:
            {
                const int n = 5 + 2 * random.nextInt (12);
                const float r1 = 2.0f + 40.0f * random.nextFloat(), r2 = 0.3f + 30.0f * random.nextFloat();
                const float turn = 2.0f + 2.0f * random.nextFloat();

                for (int i = 0; i < n; ++i)
                {
                    const float r = i % 2 == 0 ? r1 : r2;
                    corners.push_back ({ cx + r * std::sin (turn * (float) i), cy + r * std::cos (turn * (float) i) });
                }
                break;
            }
            case 1:
            {
                const float w = 1.0f + width * random.nextFloat(), h = 0.1f + 12.0f * random.nextFloat();
                corners = { { cx, cy }, { cx + w, cy }, { cx + w, cy + h }, { cx, cy + h } };
                break;
            }
            case 2:
            {
                const float dx = width * (random.nextFloat() - 0.5f) * 2.0f, dy = 0.02f + 3.0f * random.nextFloat();
                const float thick = 0.01f + 2.0f * random.nextFloat();
                corners = { { cx, cy }, { cx + dx, cy + dy }, { cx + dx, cy + dy + thick }, { cx, cy + thick } };
                break;
            }
            case 3:
            {
                const int n = 3 + random.nextInt (9);

                for (int i = 0; i < n; ++i)
                    corners.push_back ({ std::round (cx + 30.0f * (random.nextFloat() - 0.5f)) + 0.5f,
                                         std::round (cy + 30.0f * (random.nextFloat() - 0.5f)) + (random.nextBool() ? 0.5f : 0.0f) });
                break;
            }
            default:
            {
                const int n = 3 + random.nextInt (6);

                for (int i = 0; i < n; ++i)
                    corners.push_back ({ cx + 2.5f * random.nextFloat(), cy + 2.5f * random.nextFloat() });
                break;
            }
        }

        return corners;
    }
}

TEST (PolygonFills, RandomPolygonsGiveTheRenderersPixelsOnTranslucentAndOpaquePictures)
{
    // Runs of every length and level, blended onto ARGB pixels of every
    // opacity (their alpha blended too) and onto RGB ones.
    juce::Random random (977);
    PolygonTable table;
    int drawnPixels = 0;

    for (int k = 0; k < 600; ++k)
    {
        const bool argb = k % 2 == 0;
        const int width = 20 + random.nextInt (140), height = 10 + random.nextInt (90);
        const auto background = argb ? translucentBackground (width, height) : texturedBackground (juce::Image::RGB, width, height);
        const auto corners = randomPolygon (random, k % 5, (float) width, (float) height);
        const auto colour = juce::Colour (random.nextInt()).withAlpha (k % 7 == 0 ? 1.0f : (k % 7 == 1 ? 0.02f : random.nextFloat()));

        juce::Rectangle<int> clip (width, height);

        if (k % 3 == 1)
            clip = { random.nextInt (width / 2), random.nextInt (height / 2), 1 + random.nextInt (width), 1 + random.nextInt (height) };

        auto expected = background.createCopy();
        {
            juce::Graphics g (expected);
            g.reduceClipRegion (clip);
            g.setColour (colour);
            g.fillPath (closedPathThrough (corners));
        }

        auto drawn = background.createCopy();
        {
            const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
            PixelFills::fillPolygon (data, {}, clip, table, corners.data(), (int) corners.size(),
                                     random.nextInt ((int) corners.size() + 1), colour);
        }

        drawnPixels += differingPixels (expected, background);
        ASSERT_EQ (differingPixels (drawn, expected), 0) << "polygon " << k << " kind " << k % 5 << (argb ? " ARGB" : " RGB");
    }

    EXPECT_GT (drawnPixels, 50000);
}

TEST (PolygonFills, APictureLeftOfTheRenderersOriginFillsAsTheFrameworksTable)
{
    // A picture whose pixels start left of or above the renderer's origin
    // (a table reaching negative x, where both tables take a crossing's
    // pixel rounded towards zero): the polygon table and the framework's
    // edge table, filled the same way, give the same pixels. (The picture
    // reaches past x = 0: the rounding would put a crossing at the right edge
    // of a wholly negative one a pixel beyond it.)
    juce::Random random (4242);
    PolygonTable table;
    int drawnPixels = 0;

    for (int k = 0; k < 200; ++k)
    {
        const auto format = k % 2 == 0 ? juce::Image::ARGB : juce::Image::RGB;
        const int width = 30 + random.nextInt (100), height = 20 + random.nextInt (60);
        const juce::Point<int> origin (-random.nextInt (width), k % 3 == 0 ? -random.nextInt (height) : random.nextInt (5));
        auto corners = randomPolygon (random, k % 5, (float) width, (float) height);

        for (auto& c : corners)
            c += origin.toFloat();

        const auto colour = juce::Colour (random.nextInt()).withAlpha (k % 4 == 0 ? 1.0f : random.nextFloat());
        const auto clip = juce::Rectangle<int> (width, height) + origin;

        auto expected = texturedBackground (format, width, height);
        {
            const juce::Image::BitmapData data (expected, juce::Image::BitmapData::readWrite);
            PixelFills::fillPath (data, origin, clip, closedPathThrough (corners), colour);
        }

        auto drawn = texturedBackground (format, width, height);
        {
            const juce::Image::BitmapData data (drawn, juce::Image::BitmapData::readWrite);
            PixelFills::fillPolygon (data, origin, clip, table, corners.data(), (int) corners.size(), (int) corners.size() / 2, colour);
        }

        drawnPixels += differingPixels (expected, texturedBackground (format, width, height));
        ASSERT_EQ (differingPixels (drawn, expected), 0) << "polygon " << k << " kind " << k % 5 << " origin " << origin.toString();
    }

    EXPECT_GT (drawnPixels, 5000);
}
