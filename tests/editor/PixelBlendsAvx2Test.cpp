// The AVX2 row blend must give, pixel for pixel, what PixelARGB::blend gives
// one pixel at a time: a lane blended with the wrong pixel's alpha, pixels
// put back out of order across the register's halves, a level applied to a
// plain blend, a group skipped that was not clear, or a pixel written past
// the groups it reports shows as a difference.
#include "PixelBlendsAvx2.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    juce::PixelARGB randomPixel (juce::Random& random, int kind)
    {
        // Clear, opaque, or translucent (premultiplied, as pictures hold them).
        const auto alpha = (juce::uint8) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
        const auto colour = juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                          (juce::uint8) random.nextInt (256), alpha);
        return colour.getPixelARGB();
    }
}

TEST (PixelBlendsAvx2, ARowBlendsAsEachPixelWould)
{
    juce::Random random (5021);
    int blendedPixels = 0;

    for (int k = 0; k < 400; ++k)
    {
        const int width = random.nextInt (41);
        // Rows of all kinds, of clear pixels only (skipped groups), and of
        // clear groups between others.
        const int rowKind = k % 4;
        std::vector<juce::PixelARGB> source ((size_t) width), dest ((size_t) width);

        for (int i = 0; i < width; ++i)
        {
            const int kind = rowKind == 1 ? 0 : rowKind == 2 ? ((i / 8) % 2 == 0 ? 0 : random.nextInt (3)) : random.nextInt (3);
            source[(size_t) i] = randomPixel (random, kind);
            dest[(size_t) i] = randomPixel (random, k % 5 == 0 ? 1 : random.nextInt (3));
        }

        const bool plain = k % 3 == 0;
        const juce::uint32 levels[] = { 256, 255, 254, 129, 1, 0 };
        const auto extraAlpha = k % 2 == 0 ? levels[(k / 2) % 6] : (juce::uint32) random.nextInt (257);

        auto expected = dest;
        auto drawn = dest;
        const int done = PixelBlendsAvx2::blendRow (drawn.data(), source.data(), width, extraAlpha, plain);

        if (! PixelBlendsAvx2::available())
        {
            EXPECT_EQ (done, 0);
            continue;
        }

        ASSERT_EQ (done, width - width % 8) << "case " << k;
        blendedPixels += done;

        for (int i = 0; i < done; ++i)
        {
            if (plain)
                expected[(size_t) i].blend (source[(size_t) i]);
            else
                expected[(size_t) i].blend (source[(size_t) i], extraAlpha);
        }

        for (int i = 0; i < width; ++i)
        {
            EXPECT_EQ (drawn[(size_t) i].getNativeARGB(), expected[(size_t) i].getNativeARGB())
                << "case " << k << " pixel " << i << " of " << width << (plain ? " plain" : " at ") << extraAlpha;
        }
    }

    if (PixelBlendsAvx2::available())
    {
        EXPECT_GT (blendedPixels, 3000);
    }
}

// The copy of RGB pixels to opaque ARGB ones must set what blending each RGB
// pixel onto the ARGB one sets, stop where its loads would pass the row's end
// and touch nothing after the pixels it reports.
TEST (PixelBlendsAvx2, ARowOfRgbPixelsIsCopiedOpaque)
{
    juce::Random random (733);
    int copiedPixels = 0;

    for (int width = 0; width <= 48; ++width)
    {
        // The source row is allocated to its exact length, so a load past
        // its end shows under the address sanitizer.
        std::vector<juce::PixelRGB> source ((size_t) width);
        std::vector<juce::PixelARGB> dest ((size_t) width);

        for (int i = 0; i < width; ++i)
        {
            source[(size_t) i].setARGB (255, (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                        (juce::uint8) random.nextInt (256));
            dest[(size_t) i] = randomPixel (random, random.nextInt (3));
        }

        auto expected = dest;
        auto drawn = dest;
        const int done = PixelBlendsAvx2::copyOpaqueRow (drawn.data(), source.data(), width);

        if (! PixelBlendsAvx2::available())
        {
            EXPECT_EQ (done, 0);
            continue;
        }

        // Whole groups, the last group's second load (four bytes past it)
        // inside the row, and no more than two groups' worth left over.
        ASSERT_EQ (done % 8, 0) << "width " << width;
        ASSERT_TRUE (done == 0 || 3 * done + 4 <= 3 * width) << "width " << width;
        EXPECT_LT (width - done, 18) << "width " << width;
        copiedPixels += done;

        for (int i = 0; i < done; ++i)
            expected[(size_t) i].blend (source[(size_t) i]);

        for (int i = 0; i < width; ++i)
        {
            EXPECT_EQ (drawn[(size_t) i].getNativeARGB(), expected[(size_t) i].getNativeARGB()) << "width " << width << " pixel " << i;
        }
    }

    if (PixelBlendsAvx2::available())
    {
        EXPECT_GT (copiedPixels, 600);
    }
}
