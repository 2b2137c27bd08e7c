/*
 * Checks the pictures an editor is drawn from, from the embedded bytes through cutting to the
 * processed results. The resource tests decode the real artwork and probe its size, format and
 * transparency, while most of the processing tests paint small synthetic images whose right answer
 * can be worked out by hand. Layout coordinates are in a 2048 x 683 design space and the sheets
 * are 2172 x 724 pixels, so cuts and label bands are scaled and rounded before pixels are
 * compared. The last test follows an invalid image through the same functions. JUCE is started in
 * main and has to stay up while the tests run.
 */
#include "BinaryData.h"
#include "EditorPictures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    juce::Image solid (juce::Image::PixelFormat format, int w, int h, juce::Colour colour)
    {
        juce::Image image (format, w, h, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // Compares alpha as well as the three colours, exactly unless a tolerance is given. ARGB
    // images store premultiplied bytes, so translucent pixels may read back slightly changed and
    // need one.
    void expectColour (juce::Colour actual, juce::Colour expected, int tolerance = 0)
    {
        EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance);
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
    }

    // In the default rounding mode nearbyint sends ties to the even neighbour: 270.5 gives 270 and
    // 271.5 gives 272. std::round would give 271 for the first and could put a band edge one pixel
    // off.
    int nearest (double v) { return (int) std::nearbyint (v); }
}

// ---------------------------------------------------------------------------
// The embedded pictures

TEST (Resources, DecodeToTheirTableSizesAndFormats)
{
    struct Row { const char* name; const char* file; int width, height; juce::Image::PixelFormat format; };
    // The row order matters: row i is compared with entry i of the compiled resource list and of
    // PictureNames::all, so a new picture has to take the same place in all three.
    const Row table[] {
        { "AshmereBackdrop_png", "AshmereBackdrop.png", 2172, 724, juce::Image::RGB },
        { "AshmereSprites_png", "AshmereSprites.png", 2172, 724, juce::Image::ARGB },
        { "VelmarOstrand_jpg", "VelmarOstrand.jpg", 627, 494, juce::Image::RGB },
        { "VelmarLed_png", "VelmarLed.png", 384, 384, juce::Image::ARGB },
        { "VelmarKnob_png", "VelmarKnob.png", 384, 384, juce::Image::ARGB },
        { "VelmarSolarFootage_png", "VelmarSolarFootage.png", 1152, 1152, juce::Image::ARGB },
        { "VelmarSolarPale_png", "VelmarSolarPale.png", 1152, 1152, juce::Image::ARGB },
        { "VelmarSunspots_jpg", "VelmarSunspots.jpg", 768, 768, juce::Image::RGB },
        { "VelmarPokerCard_png", "VelmarPokerCard.png", 1060, 1484, juce::Image::ARGB },
    };

    // Has to come before the loop, which indexes the resource lists up to 8, and fatal, so that a
    // shorter list is not read past its end.
    ASSERT_EQ (BinaryData::namedResourceListSize, 9);

    for (int i = 0; i < 9; ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.name);
        // Compiled in table order, each under its file name.
        EXPECT_STREQ (BinaryData::namedResourceList[i], row.name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], row.file);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (row.name), row.file);
        EXPECT_STREQ (PictureNames::all[(size_t) i], row.name);
        int size = 0;
        const char* bytes = BinaryData::getNamedResource (row.name, size);
        ASSERT_NE (bytes, nullptr);
        const bool isJpeg = juce::String (row.name).endsWith ("_jpg");
        // The cast is needed where char is signed: the byte 0xff would otherwise compare as -1 and
        // never equal 255.
        EXPECT_EQ ((unsigned char) bytes[0], isJpeg ? 0xff : 0x89);   // JPEG SOI or PNG signature

        const auto image = loadResourceImage (row.name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);
        EXPECT_EQ (image.getFormat(), row.format);
    }
}

TEST (Resources, ArtworkHasItsTransparencyWhereTheEditorRelyOnIt)
{
    const auto sprites = loadResourceImage (PictureNames::sprites);
    EXPECT_EQ (sprites.getPixelAt (10, 10).getAlpha(), 0);                     // transparent elsewhere
    EXPECT_EQ (sprites.getPixelAt (1300, 600).getAlpha(), 0);

    const auto gorm = cutDesignRect (sprites, PictureLayout::gormPlate);
    EXPECT_EQ (gorm.getPixelAt (gorm.getWidth() / 2, gorm.getHeight() / 2).getAlpha(), 255);

    // Reels turn in the editor: their corners must be clear, their flange solid.
    for (const auto& reelRect : { PictureLayout::leftReel, PictureLayout::rightReel })
    {
        // Corners are probed one pixel in from the edge, and the flange four rows below the middle
        // of the top edge. In the 134 x 133 left reel that is (1, 1), (132, 131) and (67, 4).
        const auto reel = cutDesignRect (sprites, reelRect);
        EXPECT_EQ (reel.getPixelAt (1, 1).getAlpha(), 0);
        EXPECT_EQ (reel.getPixelAt (reel.getWidth() - 2, reel.getHeight() - 2).getAlpha(), 0);
        EXPECT_EQ (reel.getPixelAt (reel.getWidth() / 2, 4).getAlpha(), 255);
    }

    const auto cap = cutDesignRect (sprites, PictureLayout::faderCap);
    EXPECT_EQ (cap.getPixelAt (cap.getWidth() / 2, cap.getHeight() / 2).getAlpha(), 255);

    const auto knob = loadResourceImage (PictureNames::knob);
    EXPECT_EQ (knob.getPixelAt (192, 192).getAlpha(), 255);
    EXPECT_EQ (knob.getPixelAt (2, 2).getAlpha(), 0);

    for (const auto* name : { PictureNames::solarFootage, PictureNames::solarPale })
    {
        // A 1152 pixel strip holds 6 x 6 frames of 192, so (96, 96) is the middle of a frame and
        // must be solid, while its corner must be clear.
        const auto frames = cutFilmstrip (loadResourceImage (name));
        for (const auto& frame : frames)
        {
            EXPECT_EQ (frame.getPixelAt (96, 96).getAlpha(), 255);
            EXPECT_EQ (frame.getPixelAt (1, 1).getAlpha(), 0);
        }
    }

    const auto card = loadResourceImage (PictureNames::pokerCard);
    // 170 is the alpha that makeCardFace must exceed to count a pixel as card, so this corner
    // pixel has to stay at or below it to be left out of the trim. (530, 742) is the middle of the
    // 1060 x 1484 picture.
    EXPECT_LE (card.getPixelAt (0, 0).getAlpha(), 170);
    EXPECT_EQ (card.getPixelAt (530, 742).getAlpha(), 255);
}

TEST (Resources, ReelsSitInTheMiddleOfTheirCuts)
{
    // The editor turns each reel about the centre of its rectangle: a reel
    // whose weight lies elsewhere would wobble.
    const auto sprites = loadResourceImage (PictureNames::sprites);

    for (const auto& reelRect : { PictureLayout::leftReel, PictureLayout::rightReel })
    {
        const auto reel = cutDesignRect (sprites, reelRect);
        ASSERT_TRUE (reel.isValid());
        double weight = 0, sumX = 0, sumY = 0;

        for (int y = 0; y < reel.getHeight(); ++y)
            for (int x = 0; x < reel.getWidth(); ++x)
            {
                // Alpha serves as the weight, so clear pixels count for nothing and the two sums
                // give the reel's centre of mass.
                const double a = reel.getPixelAt (x, y).getAlpha();
                weight += a;
                sumX += a * x;
                sumY += a * y;
            }

        // Guards the divisions below: a fully transparent cut would have no centre.
        ASSERT_GT (weight, 0.0);
        // Pixel indices run from 0 to width - 1, so their middle is (width - 1) / 2: 66.5 for a
        // width of 134. The centre of mass may be one pixel away from it.
        EXPECT_NEAR (sumX / weight, (reel.getWidth() - 1) / 2.0, 1.0);
        EXPECT_NEAR (sumY / weight, (reel.getHeight() - 1) / 2.0, 1.0);
    }
}

TEST (Resources, SunspotPhotographGivesADecalWithADarkGroup)
{
    const auto decal = makeSunspotDecal (loadResourceImage (PictureNames::sunspots));
    ASSERT_EQ (decal.getWidth(), 110);
    ASSERT_EQ (decal.getHeight(), 76);

    // Darkness in the photograph becomes opacity in the decal, so the darkest spot is the highest
    // alpha.
    int darkest = 0;
    for (int y = 0; y < 76; ++y)
        for (int x = 0; x < 110; ++x)
            darkest = std::max (darkest, (int) decal.getPixelAt (x, y).getAlpha());

    // The cap is 0.89 * 255, about 227. By the formula the decal tests use, (0.62 - green) * 2.8,
    // reaching 200 takes a green of about 86 or less.
    EXPECT_GE (darkest, 200);                                                      // umbrae
    EXPECT_EQ (decal.getPixelAt (55, 0).getAlpha(), 0);
}

// ---------------------------------------------------------------------------
// Cuts

TEST (Cuts, DesignRectanglesMapOntoTheSheetRoundedToNearestEven)
{
    const juce::Image sheet (juce::Image::ARGB, 2172, 724, true);
    // 256 * 2172 / 2048 = 271.5 exactly: ties go to the even neighbour.
    EXPECT_EQ (designToImage (sheet, { 256, 0, 768, 683 }), juce::Rectangle<int> (272, 0, 814, 724));
    // Fixed numbers, so a change to the layout table shows up here as well as a change to the
    // rounding.
    EXPECT_EQ (designToImage (sheet, PictureLayout::gormPlate), juce::Rectangle<int> (400, 247, 224, 180));
    EXPECT_EQ (designToImage (sheet, PictureLayout::faderCap), juce::Rectangle<int> (1799, 367, 48, 47));
}

TEST (Cuts, AreIndependentCopies)
{
    auto sheet = solid (juce::Image::ARGB, 2172, 724, juce::Colours::green);
    auto cut = cutDesignRect (sheet, PictureLayout::leftReel);
    ASSERT_EQ (cut.getBounds(), juce::Rectangle<int> (0, 0, 134, 133));
    // A juce::Image is a handle to shared pixels, and a clipped image is a view of its parent.
    // Repainting the sheet after the cut tells a real copy from such a view, which would now be
    // red.
    sheet.clear (sheet.getBounds(), juce::Colours::red);
    expectColour (cut.getPixelAt (5, 5), juce::Colours::green);
}

TEST (Cuts, ColumnIsWidenedToWholePixels)
{
    const auto backdrop = solid (juce::Image::RGB, 2172, 724, juce::Colours::grey);
    // Mireth: x 1390..1635 -> 1474.16..1733.99, y 195..559 -> 206.71..592.56
    const auto column = cutColumn (backdrop, 4);
    // Left and top are rounded down, right and bottom up, so partly covered pixels belong to the
    // column: 260 x 387 here.
    EXPECT_EQ (column.getWidth(), 1734 - 1474);
    EXPECT_EQ (column.getHeight(), 593 - 206);
    // Sections run from 0 to 4. One past the end must give an invalid image, not a read beyond the
    // table.
    EXPECT_FALSE (cutColumn (backdrop, 5).isValid());
}

TEST (Cuts, EachColumnComesFromUnderItsOwnColumn)
{
    // A backdrop whose pixels tell where they are: red = x mod 256,
    // green = x div 256, blue = y mod 256 (every y here is below 724).
    juce::Image backdrop (juce::Image::RGB, 2172, 724, false);
    {
        // The inner block ends the BitmapData before the cuts read the picture, so that the
        // writing is finished by then.
        juce::Image::BitmapData data (backdrop, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < 724; ++y)
            for (int x = 0; x < 2172; ++x)
                data.setPixelColour (x, y, juce::Colour ((juce::uint8) (x % 256), (juce::uint8) (x / 256),
                                                         (juce::uint8) (y % 256)));
    }

    // Undoes the encoding: red 131 and green 1 mean x = 387. Rows are known only modulo 256, which
    // is why the expected values below use % 256. The picture is RGB, so no premultiplying
    // disturbs the bytes.
    const auto whereIs = [] (juce::Colour c) { return juce::Point<int> (c.getRed() + 256 * c.getGreen(), c.getBlue()); };

    // Column x and x + width times 2172/2048, rounded outwards; rows
    // 195 and 559 times 724/683 -> 206.71 and 592.56 -> 206 and 593.
    struct Case { int section, left, right; };
    // left is the first column included and right the first one excluded. Section 0 is therefore
    // 630 - 387 = 243 wide and ends with column 629.
    const Case cases[] { { 0, 387, 630 },      // 387.10 .. 629.96
                         { 1, 641, 935 },      // 641.63 .. 934.34
                         { 2, 947, 1193 },     // 947.07 .. 1192.05
                         { 3, 1203, 1464 },    // 1203.72 .. 1463.55
                         { 4, 1474, 1734 } };  // 1474.16 .. 1733.99

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.section);
        const auto column = cutColumn (backdrop, c.section);
        ASSERT_EQ (column.getBounds(), juce::Rectangle<int> (0, 0, c.right - c.left, 593 - 206));
        // The first and the last pixel together fix both the offset and the extent, so a cut
        // shifted by one pixel fails even if its size is right.
        EXPECT_EQ (whereIs (column.getPixelAt (0, 0)), juce::Point<int> (c.left, 206 % 256));
        EXPECT_EQ (whereIs (column.getPixelAt (column.getWidth() - 1, column.getHeight() - 1)),
                   juce::Point<int> (c.right - 1, 592 % 256));
    }
}

TEST (Cuts, FilmstripFramesAndLampQuartersComeFromTheirGridCells)
{
    juce::Image strip (juce::Image::ARGB, 1152, 1152, true);
    // Frames run along the rows: number 8 sits in column 2 of row 1, at (384, 192), with red 56.
    // The highest red is 35 * 7 = 245, so the frames stay distinct within a byte.
    for (int i = 0; i < 36; ++i)
        strip.clear ({ (i % 6) * 192, (i / 6) * 192, 192, 192 }, juce::Colour ((juce::uint8) (i * 7), 10, 20));

    const auto frames = cutFilmstrip (strip);
    for (int i = 0; i < 36; ++i)
    {
        ASSERT_EQ (frames[(size_t) i].getBounds(), juce::Rectangle<int> (0, 0, 192, 192));
        EXPECT_EQ (frames[(size_t) i].getPixelAt (0, 0).getRed(), i * 7);
        EXPECT_EQ (frames[(size_t) i].getPixelAt (191, 191).getRed(), i * 7);
    }

    juce::Image sheet (juce::Image::ARGB, 384, 384, true);
    // Only two quarters are painted, top right and bottom left. The other two stay clear, so a
    // mix-up of lit with unlit or of led with bar shows in the checks below.
    sheet.clear ({ 192, 0, 192, 192 }, juce::Colours::orange);
    sheet.clear ({ 0, 192, 192, 192 }, juce::Colours::blue);
    const auto lamps = cutLampPictures (sheet);
    EXPECT_EQ (lamps.ledUnlit.getPixelAt (100, 100).getAlpha(), 0);
    expectColour (lamps.ledLit.getPixelAt (100, 100), juce::Colours::orange);
    expectColour (lamps.barUnlit.getPixelAt (100, 100), juce::Colours::blue);
    EXPECT_EQ (lamps.barLit.getPixelAt (100, 100).getAlpha(), 0);
}

// ---------------------------------------------------------------------------
// Label erasing

class LabelErasing : public ::testing::TestWithParam<int>
{
protected:
    // A picture in which every pixel differs from its neighbours.
    static juce::Image pattern()
    {
        juce::Image image (juce::Image::RGB, 2172, 724, false);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        // The casts wrap modulo 256 on purpose. Red moves by 7 from one column to the next and by
        // 1 from one row to the next, so a neighbour read from the wrong place gives another
        // colour.
        for (int y = 0; y < 724; ++y)
            for (int x = 0; x < 2172; ++x)
                data.setPixelColour (x, y, juce::Colour ((juce::uint8) (x * 7 + y), (juce::uint8) (y * 13 + x / 3),
                                                         (juce::uint8) (x * y)));
        return image;
    }
};

TEST_P (LabelErasing, FillsTheBandWithTheGradientOfItsOutsideNeighbours)
{
    const int band = GetParam();
    const auto original = pattern();
    // Copying a juce::Image shares its pixels, so eraseLabelBands has to detach its image before
    // writing. If it didn't, original would change too and the comparison of before and after
    // would mean nothing.
    auto erased = original;
    eraseLabelBands (erased, { band });

    const auto& b = PictureLayout::labelBands[band];
    const double sw = 2172.0 / 2048.0, sh = 724.0 / 683.0;
    // Both edges are scaled and rounded on their own; rounding the width separately could land one
    // pixel off. Band 2 spans 913 to 1104 in the design, 968.28 to 1170.84 in pixels, so x0 is 968
    // and x1 is 1171. x1 and y1 are exclusive.
    const int x0 = nearest (b.x * sw), x1 = nearest ((b.x + b.width) * sw);
    const int y0 = nearest (b.top * sh), y1 = nearest (b.bottom * sh);
    // A band needs at least 11 pixels each way to hold a pixel five away from every edge, which is
    // what the interior check below looks for.
    ASSERT_GT (x1 - x0, 10);
    ASSERT_GT (y1 - y0, 10);

    const juce::Image::BitmapData before (original, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData after (erased, juce::Image::BitmapData::readOnly);
    // Differences are counted rather than reported one by one, as the loops visit over 1.5 million
    // pixels.
    int interiorChecked = 0, mismatches = 0;

    for (int y = 0; y < 724; ++y)
    {
        for (int x = 0; x < 2172; ++x)
        {
            const bool inBand = x >= x0 && x < x1 && y >= y0 && y < y1;
            const auto now = after.getPixelColour (x, y);

            if (! inBand)
            {
                mismatches += now != before.getPixelColour (x, y);           // untouched outside
                continue;
            }

            // Distance to the nearest edge of the band, 0 on its outermost rows and columns. It
            // decides how much of the gradient replaces the old pixel.
            const int d = std::min ({ x - x0, x1 - 1 - x, y - y0, y1 - 1 - y });

            if (d == 0)
                mismatches += now != before.getPixelColour (x, y);           // outer rows and columns keep
            else if (d >= 5)
            {
                const auto left = before.getPixelColour (x0 - 1, y);
                const auto right = before.getPixelColour (x1, y);
                // Runs from the pixel just left of the band to the one just right of it, in the
                // same row. The fraction is 0 at x0 and stays below 1 at x1 - 1. The colours must
                // match exactly, so this has to round just as the code under test does.
                const auto expected = left.interpolatedWith (right, (float) (x - x0) / (float) (x1 - x0));
                mismatches += now != expected;
                ++interiorChecked;
            }
        }
    }

    EXPECT_EQ (mismatches, 0);
    // Keeps the test from passing because hardly any pixel reached the interior branch.
    EXPECT_GT (interiorChecked, 100);
    // The source picture (which may be the image cache's) is left as it was.
    EXPECT_EQ (original.getPixelAt (x0 + 20, y0 + 8), pattern().getPixelAt (x0 + 20, y0 + 8));
}

INSTANTIATE_TEST_SUITE_P (AllBands, LabelErasing, ::testing::Range (0, PictureLayout::labelBandCount));

TEST (LabelErasingOfAFlatBand, BlendsBlackToWhiteAcrossAndFeathersTheEdges)
{
    // Band 2 (Lumo) of a picture whose band is red between a black left and
    // a white right neighbour column.
    const double sw = 2172.0 / 2048.0, sh = 724.0 / 683.0;
    const int x0 = nearest (913 * sw), x1 = nearest ((913 + 191) * sw), y0 = nearest (198 * sh);
    auto backdrop = solid (juce::Image::RGB, 2172, 724, juce::Colours::red);
    // The columns next to the band supply the gradient's ends, so black has to reach x0 - 1 and
    // white has to start at x1.
    backdrop.clear ({ 0, 0, x0, 724 }, juce::Colours::black);
    backdrop.clear ({ x1, 0, 2172 - x1, 724 }, juce::Colours::white);

    eraseLabelBands (backdrop, { 2 });

    // x = 1069 is 101 of 203 pixels across, a fraction of 0.498, which makes the grey about 127.
    // Equal red and green below show that nothing is left of the band's red.
    const auto middle = backdrop.getPixelAt ((x0 + x1) / 2, y0 + 20);
    EXPECT_NEAR (middle.getRed(), 127, 2);
    EXPECT_EQ (middle.getRed(), middle.getGreen());
    expectColour (backdrop.getPixelAt (x0 + 30, y0), juce::Colours::red);          // d = 0
    // d = 2: 40 % of the way from red to the gradient, which is 15 % of
    // the way from black to white there: about (168, 15, 15).
    const auto feathered = backdrop.getPixelAt (x0 + 30, y0 + 2);
    // 30 / 203 = 0.148 gives a gradient grey of 37.7. Then red is 0.6 * 255 + 0.4 * 37.7 = 168.1,
    // and green, which starts at 0, is 0.4 * 37.7 = 15.1.
    EXPECT_NEAR (feathered.getRed(), 168, 2);
    EXPECT_NEAR (feathered.getGreen(), 15, 2);
}

// ---------------------------------------------------------------------------
// Red tint

TEST (RedTint, KeepsRedAndAlphaAndTurnsWhiteIntoRedOrange)
{
    // Four pixels, but only three are set: the last stays fully transparent, so the loop below
    // also covers alpha 0.
    juce::Image lit (juce::Image::ARGB, 4, 1, true);
    lit.setPixelAt (0, 0, juce::Colour (255, 255, 255));
    lit.setPixelAt (1, 0, juce::Colour ((juce::uint8) 200, 100, 50, (juce::uint8) 255));
    lit.setPixelAt (2, 0, juce::Colour ((juce::uint8) 240, 220, 90, (juce::uint8) 128));
    const auto before = lit.createCopy();

    const auto red = makeRedTint (lit);
    ASSERT_EQ (red.getBounds(), lit.getBounds());

    for (int x = 0; x < 4; ++x)
    {
        EXPECT_EQ (red.getPixelAt (x, 0).getAlpha(), lit.getPixelAt (x, 0).getAlpha());
        EXPECT_EQ (red.getPixelAt (x, 0).getRed(), lit.getPixelAt (x, 0).getRed());
        EXPECT_EQ (lit.getPixelAt (x, 0), before.getPixelAt (x, 0));                    // source untouched
    }

    expectColour (red.getPixelAt (0, 0), juce::Colour ((juce::uint8) 255, 69, 46, (juce::uint8) 255));   // (1, .27, .18)
    // g = 100/255: 0.27 g^3 * 255 = 4.1, 0.18 g^3 * 255 = 2.7
    expectColour (red.getPixelAt (1, 0), juce::Colour ((juce::uint8) 200, 4, 3, (juce::uint8) 255));

    // A translucent pixel is tinted from its own (not premultiplied) green:
    // G = 219/255 gives 0.27 G^3 = 43.6 and 0.18 G^3 = 29.1 (of 255). The
    // picture stores premultiplied bytes, so at alpha 128 a byte read back
    // can be off by up to 255/128 from the exact value.
    const auto translucent = lit.getPixelAt (2, 0);
    ASSERT_EQ (translucent.getGreen(), 219);
    const float g = translucent.getFloatGreen();
    // Computed from the green that reads back, 219, and not from the 220 that was set, because the
    // stored byte is all the tint can see.
    EXPECT_NEAR (red.getPixelAt (2, 0).getGreen(), 0.27f * (g * g * g) * 255.0f, 2.5);
    EXPECT_NEAR (red.getPixelAt (2, 0).getBlue(), 0.18f * (g * g * g) * 255.0f, 2.5);
}

// ---------------------------------------------------------------------------
// Card face

TEST (CardFace, APictureWithNothingAbove170IsUsedWhole)
{
    // Left half blue, right half dark grey, all at alpha 170 exactly.
    juce::Image card (juce::Image::ARGB, 100, 140, true);
    // 170 itself doesn't count as opaque, so no card is found to trim to and the whole 100 x 140
    // picture is scaled five times. Both halves have a green below 0.52, so warming leaves their
    // colours alone.
    card.clear ({ 0, 0, 50, 140 }, juce::Colour ((juce::uint8) 20, 40, 200, (juce::uint8) 170));
    card.clear ({ 50, 0, 50, 140 }, juce::Colour ((juce::uint8) 60, 60, 60, (juce::uint8) 170));

    const auto face = makeCardFace (card);
    ASSERT_EQ (face.getBounds(), juce::Rectangle<int> (0, 0, 500, 700));
    const auto left = face.getPixelAt (10, 350), right = face.getPixelAt (490, 350);
    EXPECT_NEAR (left.getAlpha(), 170, 2);
    EXPECT_NEAR (left.getBlue(), 200, 3);
    EXPECT_NEAR (right.getBlue(), 60, 3);
}

TEST (CardFace, TrimsToTheOpaqueCardAndWarmsItsPaper)
{
    juce::Image card (juce::Image::ARGB, 200, 280, true);
    card.clear (card.getBounds(), juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 90));   // shadow, ignored
    // The box to find is 100 x 140, and five times that is exactly 500 x 700. The 10 x 10 corner
    // therefore covers the first 50 x 50 pixels of the face.
    card.clear ({ 40, 60, 100, 140 }, juce::Colours::white);
    card.clear ({ 40, 60, 10, 10 }, juce::Colour (40, 40, 40));                             // a dark corner

    const auto face = makeCardFace (card);
    ASSERT_EQ (face.getBounds(), juce::Rectangle<int> (0, 0, 500, 700));
    // White: s = 1, blue * 0.905, green * 0.974.
    expectColour (face.getPixelAt (250, 350), juce::Colour ((juce::uint8) 255, 248, 231, (juce::uint8) 255));
    // The bottom right pixel being warm white shows that the trim kept none of the shadow on those
    // sides.
    expectColour (face.getPixelAt (499, 699), juce::Colour ((juce::uint8) 255, 248, 231, (juce::uint8) 255), 3);
    // The dark corner (green below 0.52) is not warmed.
    expectColour (face.getPixelAt (5, 5), juce::Colour (40, 40, 40));
}

TEST (CardFace, TheTrimBoxIncludesTheLastOpaqueRowAndColumn)
{
    // The opaque part is x 40..139, y 60..199: 100 x 140 pixels, rescaled
    // five times. Its last column is red and its last row blue, so each
    // must come out as a stripe along the face's right or bottom edge.
    juce::Image card (juce::Image::ARGB, 200, 280, true);
    card.clear ({ 40, 60, 100, 140 }, juce::Colour (60, 60, 60));
    // Red stops one row short and blue one column short, so neither overwrites the other and the
    // shared corner pixel stays grey.
    card.clear ({ 139, 60, 1, 139 }, juce::Colours::red);
    card.clear ({ 40, 199, 99, 1 }, juce::Colours::blue);

    const auto face = makeCardFace (card);
    ASSERT_EQ (face.getBounds(), juce::Rectangle<int> (0, 0, 500, 700));
    // Grey, red and blue all have green below 0.52: warming leaves them.
    expectColour (face.getPixelAt (250, 350), juce::Colour (60, 60, 60));
    // One source pixel becomes a stripe five wide, columns 495 to 499. A box that ended one column
    // early would leave grey here.
    expectColour (face.getPixelAt (498, 350), juce::Colours::red, 12);
    expectColour (face.getPixelAt (250, 698), juce::Colours::blue, 12);
}

TEST (CardFace, NeverWritesIntoTheSourcePicture)
{
    // Already 500 x 700 and used whole: the source must still not change.
    const auto card = solid (juce::Image::ARGB, 500, 700, juce::Colour ((juce::uint8) 255, 255, 255, (juce::uint8) 150));
    const auto before = card.getPixelAt (100, 100);
    const auto face = makeCardFace (card);
    EXPECT_EQ (card.getPixelAt (100, 100), before);
    // White paper is warmed to a blue of about 231, a drop of 24. Checking it proves that the face
    // was really altered while the source stayed the same.
    EXPECT_LT (face.getPixelAt (100, 100).getBlue(), before.getBlue() - 15);
}

// ---------------------------------------------------------------------------
// Sunspot decal

TEST (SunspotDecal, StainsDarkSpotsAndFadesToTransparentAtItsEdges)
{
    // Bright orange photograph, black in the crop, with a bright patch inside it.
    auto photo = solid (juce::Image::RGB, 768, 768, juce::Colour (255, 190, 60));
    // The rectangle is the part of the photograph that becomes the decal, pixel for pixel: photo
    // (272 + x, 442 + y) lands on decal (x, y).
    photo.clear ({ 272, 442, 110, 76 }, juce::Colours::black);
    // Its green is 190 / 255 = 0.745, above the 0.62 where staining begins, so this patch must
    // come out clear.
    photo.clear ({ 272 + 60, 442 + 30, 8, 8 }, juce::Colour (255, 190, 60));
    // Only the green channel counts: red or blue would give 0 or 0.89 here.
    photo.clear ({ 272 + 80, 442 + 50, 8, 8 }, juce::Colour (250, 100, 10));

    const auto decal = makeSunspotDecal (photo);
    ASSERT_EQ (decal.getBounds(), juce::Rectangle<int> (0, 0, 110, 76));
    EXPECT_EQ (decal.getFormat(), juce::Image::ARGB);

    for (int x = 0; x < 110; ++x)
    {
        EXPECT_EQ (decal.getPixelAt (x, 0).getAlpha(), 0);
        EXPECT_EQ (decal.getPixelAt (x, 75).getAlpha(), 0);
    }
    for (int y = 0; y < 76; ++y)
    {
        EXPECT_EQ (decal.getPixelAt (0, y).getAlpha(), 0);
        EXPECT_EQ (decal.getPixelAt (109, y).getAlpha(), 0);
    }

    // Black is capped at 0.89; the fade is 0.17 per pixel from the edge.
    for (int d = 1; d <= 8; ++d)
        EXPECT_NEAR (decal.getPixelAt (d, 38).getAlpha(), nearest (std::min (0.17 * d, 1.0) * 0.89 * 255), 1) << d;

    // The stain has one fixed colour, and darkness shows in the alpha alone: the half-dark patch
    // below has the same red, green and blue at alpha 163.
    expectColour (decal.getPixelAt (20, 20), juce::Colour ((juce::uint8) 0x20, 0x08, 0x06, (juce::uint8) 227), 1);
    EXPECT_EQ (decal.getPixelAt (63, 33).getAlpha(), 0);                                // bright patch
    // (0.62 - 100/255) * 2.8 = 0.638 -> alpha 162.7
    expectColour (decal.getPixelAt (83, 53), juce::Colour ((juce::uint8) 0x20, 0x08, 0x06, (juce::uint8) 163), 1);
}

// ---------------------------------------------------------------------------
// Card back

TEST (CardBack, IsDrawnInItsLayers)
{
    const auto back = makeCardBack();
    ASSERT_EQ (back.getBounds(), juce::Rectangle<int> (0, 0, 256, 358));
    EXPECT_EQ (back.getPixelAt (0, 0).getAlpha(), 0);                                  // outside the rounded card
    // The colours are compared with no tolerance, so each probe has to sit inside its layer. A
    // pixel on an antialiased edge would be a blend and match neither side.
    expectColour (back.getPixelAt (128, 10), juce::Colour (0xfff6e8ca));              // cream border
    expectColour (back.getPixelAt (22, 179), juce::Colour (0xff55191a));              // burgundy field
    expectColour (back.getPixelAt (128, 135), juce::Colour (0xff3a1011));             // medallion
    expectColour (back.getPixelAt (148, 180), juce::Colour (0xfff4d9a5));             // big mark's bar
    expectColour (back.getPixelAt (44, 41), juce::Colour (0xffd6a577));               // first small mark's bar
}

// ---------------------------------------------------------------------------
// Missing pictures

TEST (MissingResource, GivesEmptyPicturesAllTheWayDown)
{
    // Starts at a value other than 0, so the check below shows that the failed lookup itself
    // cleared it.
    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("NoSuchPicture_png", size), nullptr);
    EXPECT_EQ (size, 0);

    const auto missing = loadResourceImage ("NoSuchPicture_png");
    EXPECT_FALSE (missing.isValid());

    // An invalid image has no pixels and no size to scale by, so each of these functions must hand
    // back another invalid image. That lets a caller check just the final picture.
    EXPECT_FALSE (cutDesignRect (missing, PictureLayout::gormPlate).isValid());
    EXPECT_FALSE (cutPixelRect (missing, { 0, 0, 10, 10 }).isValid());
    EXPECT_FALSE (cutColumn (missing, 4).isValid());
    EXPECT_FALSE (makeRedTint (missing).isValid());
    EXPECT_FALSE (makeSunspotDecal (missing).isValid());
    EXPECT_FALSE (makeCardFace (missing).isValid());

    // missing is const and eraseLabelBands changes its argument in place, so it gets a handle of
    // its own. With valid band numbers, the empty picture is the one thing that can go wrong here.
    auto backdrop = missing;
    eraseLabelBands (backdrop, { 0, 1, 2, 3, 4, 5, 6 });
    EXPECT_FALSE (backdrop.isValid());

    for (const auto& frame : cutFilmstrip (missing))
        EXPECT_FALSE (frame.isValid());

    const auto lamps = cutLampPictures (missing);
    EXPECT_FALSE (lamps.ledUnlit.isValid());
    EXPECT_FALSE (lamps.ledLit.isValid());
    EXPECT_FALSE (lamps.barUnlit.isValid());
    EXPECT_FALSE (lamps.barLit.isValid());
}

int main (int argc, char** argv)
{
    // Must be created before the first test and outlive the last one. As a local of main it is
    // destroyed only after RUN_ALL_TESTS has returned its result.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    // The result has to be returned, since it is the exit code by which a test runner learns of
    // failures.
    return RUN_ALL_TESTS();
}
