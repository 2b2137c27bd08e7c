// The clipped ellipse fills must colour exactly the pixels an unclipped fill
// does: a clip cut to the wrong rectangle (too small, rounded the wrong way,
// or the core's cut applied to the glow) shows as a changed pixel.
#include "SmallEllipses.h"

#include <gtest/gtest.h>

namespace
{
    struct Case
    {
        juce::Rectangle<float> outer, inner;
        juce::Rectangle<int> clip;   // the state's clip before the fill
    };

    // Glow-and-core pairs like the sparks', at fractional positions and sizes
    // from under a pixel to tens of pixels, some cut by the clip's edge.
    const Case cases[] = {
        { { 10.3f, 12.7f, 9.12f, 9.12f }, { 12.86f, 15.26f, 4.0f, 4.0f }, { 0, 0, 64, 48 } },
        { { 3.05f, 4.95f, 2.28f, 2.28f }, { 3.69f, 5.59f, 1.0f, 1.0f }, { 0, 0, 64, 48 } },
        { { 40.5f, 20.5f, 1.14f, 1.14f }, { 40.82f, 20.82f, 0.5f, 0.5f }, { 0, 0, 64, 48 } },
        { { 20.9f, 8.1f, 31.9f, 31.9f }, { 29.86f, 17.06f, 14.0f, 14.0f }, { 0, 0, 64, 48 } },
        { { -3.4f, 30.2f, 13.7f, 13.7f }, { 0.44f, 34.04f, 6.0f, 6.0f }, { 2, 3, 50, 37 } },
        { { 55.6f, 41.3f, 11.4f, 11.4f }, { 58.8f, 44.5f, 5.0f, 5.0f }, { 5, 5, 54, 40 } },
        { { 7.25f, 9.75f, 6.8f, 4.1f }, { 9.0f, 10.5f, 3.0f, 2.2f }, { 0, 0, 64, 48 } },
    };

    const auto glowColour = juce::Colour (0xffff8326).withAlpha (0.37f);
    const auto coreColour = juce::Colour (0xfffff0c7).withAlpha (0.81f);

    juce::Image freshImage()
    {
        juce::Image image (juce::Image::ARGB, 64, 48, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1a1512));
        return image;
    }

    void expectSamePixels (const juce::Image& a, const juce::Image& b, int caseIndex)
    {
        int differing = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;

        EXPECT_EQ (differing, 0) << "case " << caseIndex;
    }

    bool anyPixelDiffersFrom (const juce::Image& image, juce::Colour colour)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() != colour.getARGB())
                    return true;

        return false;
    }
}

TEST (SmallEllipses, GlowAndCoreMatchTwoUnclippedFills)
{
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        auto expected = freshImage();
        {
            juce::Graphics g (expected);
            g.reduceClipRegion (c.clip);
            g.setColour (glowColour);
            g.fillEllipse (c.outer);
            g.setColour (coreColour);
            g.fillEllipse (c.inner);
        }

        auto drawn = freshImage();
        {
            juce::Graphics g (drawn);
            g.reduceClipRegion (c.clip);
            g.setColour (juce::Colours::red);
            fillEllipseInEllipse (g, c.outer, glowColour, c.inner, coreColour);

            // The colour in use is the caller's again afterwards.
            g.fillRect (0, 0, 1, 1);
        }

        expected.setPixelAt (0, 0, drawn.getPixelAt (0, 0));
        EXPECT_EQ (drawn.getPixelAt (0, 0).getARGB(), c.clip.contains (0, 0) ? juce::Colours::red.getARGB() : 0xff1a1512u)
            << "case " << i;
        expectSamePixels (drawn, expected, i);
        EXPECT_TRUE (anyPixelDiffersFrom (drawn, juce::Colour (0xff1a1512))) << "case " << i;
    }
}

TEST (SmallEllipses, OneEllipseMatchesAnUnclippedFill)
{
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        for (const auto& r : { cases[i].outer, cases[i].inner })
        {
            auto expected = freshImage();
            {
                juce::Graphics g (expected);
                g.reduceClipRegion (cases[i].clip);
                g.setColour (glowColour);
                g.fillEllipse (r);
            }

            auto drawn = freshImage();
            {
                juce::Graphics g (drawn);
                g.reduceClipRegion (cases[i].clip);
                g.setColour (glowColour);
                fillSmallEllipse (g, r);
            }

            expectSamePixels (drawn, expected, i);
        }
    }
}
