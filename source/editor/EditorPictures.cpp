/*
 * Prepares the editor's pictures: it loads them, cuts them out of larger sheets, and retouches,
 * tints or draws them. Rectangles arrive either in design units, scaled to the sheet's real size
 * on each axis, or directly in pixels, and both kinds of cut end in cutPixelRect, which returns
 * pixels of its own. An invalid source gives invalid pictures (or a radius of 0), so steps can be
 * chained without a test between them. Code that alters pixels first makes its own copy, because
 * loaded pictures share theirs with the image cache.
 */
#include "EditorPictures.h"

#include "BinaryData.h"
#include "BrandMark.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Nearest integer, ties to even.
    int nearest (double v)
    {
        return (int) std::nearbyint (v);
    }

    // Rounds first and clamps after: 0.5 becomes 127.5 and then the even 128, while anything above
    // 1 ends at 255.
    juce::uint8 toByte (float channel)
    {
        return (juce::uint8) juce::jlimit (0, 255, (int) std::nearbyint (channel * 255.0f));
    }

    float toFloat (juce::uint8 byte)
    {
        return (float) byte / 255.0f;
    }

    double sheetScaleX (const juce::Image& sheet)
    {
        // Pixels per design unit. Each axis has its own factor, so a sheet of other proportions
        // still maps edge to edge.
        return (double) sheet.getWidth() / PictureLayout::designWidth;
    }

    double sheetScaleY (const juce::Image& sheet)
    {
        return (double) sheet.getHeight() / PictureLayout::designHeight;
    }

    // Runs fn (pixel) over every pixel of an ARGB picture, in place. Pixels
    // are premultiplied; fn gets and returns them as such.
    template <typename Fn>
    void forEachArgbPixel (juce::Image& image, Fn&& fn)
    {
        // The picture must be ARGB, since the cast below reads four bytes per pixel whatever the
        // format.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                fn (*reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)));
    }

    // An independent ARGB copy.
    juce::Image argbCopy (const juce::Image& source)
    {
        // convertedToFormat() returns a picture sharing the same pixels when the format already
        // matches, so this case needs a real copy.
        if (source.getFormat() == juce::Image::ARGB)
            return source.createCopy();

        return source.convertedToFormat (juce::Image::ARGB);
    }
}

juce::Image loadResourceImage (const char* lookupName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (lookupName, size);

    if (data == nullptr || size <= 0)
        return {};

    // Loads of the same resource can share one set of cached pixels; copy the result before
    // writing to it.
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Rectangle<int> designToImage (const juce::Image& sheet, juce::Rectangle<int> designRect)
{
    const double sw = sheetScaleX (sheet), sh = sheetScaleY (sheet);
    // Position and size are rounded separately, so equal design sizes stay equal in pixels, but
    // the far edge can shift by one. At scale 0.5, x 3 and width 3 both become 2, which ends at 4
    // and not at 3.
    return { nearest (designRect.getX() * sw), nearest (designRect.getY() * sh),
             nearest (designRect.getWidth() * sw), nearest (designRect.getHeight() * sh) };
}

juce::Image cutPixelRect (const juce::Image& source, juce::Rectangle<int> pixelRect)
{
    if (! source.isValid())
        return {};

    // getClippedImage() only refers to the source's pixels; the copy detaches the piece. A
    // rectangle reaching over the border is trimmed, so the result can be smaller than asked, and
    // one wholly outside gives an invalid picture.
    return source.getClippedImage (pixelRect).createCopy();
}

juce::Image cutDesignRect (const juce::Image& sheet, juce::Rectangle<int> designRect)
{
    if (! sheet.isValid())
        return {};

    return cutPixelRect (sheet, designToImage (sheet, designRect));
}

juce::Image cutColumn (const juce::Image& backdrop, int section)
{
    if (! backdrop.isValid() || section < 0 || section >= PictureLayout::sectionCount)
        return {};

    const auto& column = PictureLayout::columns[section];
    const double sw = sheetScaleX (backdrop), sh = sheetScaleY (backdrop);
    // Edges are rounded outwards so that partly covered pixels are kept. At scale 0.75, a column
    // from 101 to 151 covers 75.75 to 113.25 and is cut from 75 to 114.
    const int left = (int) std::floor (column.x * sw);
    const int top = (int) std::floor (PictureLayout::columnTop * sh);
    const int right = (int) std::ceil ((column.x + column.width) * sw);
    const int bottom = (int) std::ceil ((PictureLayout::columnTop + PictureLayout::columnHeight) * sh);
    return cutPixelRect (backdrop, juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom));
}

void eraseLabelBands (juce::Image& backdrop, std::initializer_list<int> bands)
{
    if (! backdrop.isValid())
        return;

    // Detaches the caller's picture from any others sharing its pixels before it is written to.
    backdrop = backdrop.createCopy();
    const double sw = sheetScaleX (backdrop), sh = sheetScaleY (backdrop);
    const int width = backdrop.getWidth(), height = backdrop.getHeight();
    juce::Image::BitmapData data (backdrop, juce::Image::BitmapData::readWrite);

    for (int band : bands)
    {
        if (band < 0 || band >= PictureLayout::labelBandCount)
            continue;

        const auto& b = PictureLayout::labelBands[band];
        // The edges are rounded, not the sizes; x1 and y1 are the first pixels past the band.
        const int x0 = nearest (b.x * sw), x1 = nearest ((b.x + b.width) * sw);
        const int y0 = nearest (b.top * sh), y1 = nearest (b.bottom * sh);

        // Also keeps the division by x1 - x0 below from dividing by zero.
        if (x1 <= x0)
            continue;

        // The neighbours are read from the nearest column inside the picture.
        const int leftX = juce::jlimit (0, width - 1, x0 - 1);
        const int rightX = juce::jlimit (0, width - 1, x1);

        for (int y = std::max (0, y0); y < std::min (height, y1); ++y)
        {
            // Both neighbours are read before the row is changed, so the ramp starts from
            // untouched colours even where a band meets the picture's border.
            const auto left = data.getPixelColour (leftX, y);
            const auto right = data.getPixelColour (rightX, y);

            for (int x = std::max (0, x0); x < std::min (width, x1); ++x)
            {
                const auto gradient = left.interpolatedWith (right, (float) (x - x0) / (float) (x1 - x0));
                // Distance to the band's nearest edge, used to feather the patch: the outermost
                // pixels (d = 0) keep their old colour, d = 2 takes 40% of the gradient, and from
                // d = 5 on the gradient replaces the lettering fully.
                const int d = std::min ({ x - x0, x1 - 1 - x, y - y0, y1 - 1 - y });
                const auto old = data.getPixelColour (x, y);
                data.setPixelColour (x, y, old.interpolatedWith (gradient, std::min ((float) d / 5.0f, 1.0f)));
            }
        }
    }
}

juce::Image makeRedTint (const juce::Image& lit)
{
    if (! lit.isValid())
        return {};

    auto red = argbCopy (lit);

    // Red and alpha bytes stay as they are; green and blue are computed from
    // the unpremultiplied green and premultiplied again.
    forEachArgbPixel (red, [] (juce::PixelARGB& p)
    {
        const auto alpha = p.getAlpha();

        // A clear pixel has no colour to recover, and the division by alpha would fail.
        if (alpha == 0)
            return;

        const float a = toFloat (alpha);
        const float g = std::min (1.0f, toFloat (p.getGreen()) / a);
        // Cubing keeps green and blue low except in the brightest parts. For an opaque pixel,
        // green 255 gives green 69 and blue 46, while green 128 gives only 9 and 6. Multiplying by
        // a again keeps both within alpha, as premultiplied pixels require.
        const float g3 = g * g * g;
        p.setARGB (alpha, p.getRed(), toByte (0.27f * g3 * a), toByte (0.18f * g3 * a));
    });

    return red;
}

// Turns the dark parts of a photo into a stain of one colour whose alpha carries the shape. The
// crop is in the photo's own pixels, not in design units.
juce::Image makeSunspotDecal (const juce::Image& photo)
{
    const auto crop = cutPixelRect (photo, PictureLayout::sunspotCrop);

    if (! crop.isValid())
        return {};

    const int w = crop.getWidth(), h = crop.getHeight();
    juce::Image decal (juce::Image::ARGB, w, h, true);
    const juce::Image::BitmapData source (crop, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (decal, juce::Image::BitmapData::writeOnly);
    const juce::Colour stain (0xff200806);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const int d = std::min ({ x, y, w - 1 - x, h - 1 - y });
            // Fades the decal out towards its border: 0 on the outermost pixels, 0.85 at d = 5 and
            // full from d = 6, so the crop's rectangle leaves no hard edge.
            const float fade = juce::jlimit (0.0f, 1.0f, 0.17f * (float) d);
            const float green = source.getPixelColour (x, y).getFloatGreen();
            // Green serves as brightness. From 0.62 up the decal is clear, 0.42 gives 0.56, and
            // below about 0.3 the limit of 0.89 holds, so the stain never covers completely.
            const float dark = juce::jlimit (0.0f, 0.89f, (0.62f - green) * 2.8f);
            target.setPixelColour (x, y, stain.withAlpha (fade * dark));
        }
    }

    return decal;
}

juce::Image makeCardFace (const juce::Image& card)
{
    if (! card.isValid())
        return {};

    // Starts as an inside-out box, so that a search finding nothing leaves max below min and the
    // test after it fails.
    int minX = card.getWidth(), minY = card.getHeight(), maxX = -1, maxY = -1;
    {
        const juce::Image::BitmapData data (card, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < data.height; ++y)
        {
            for (int x = 0; x < data.width; ++x)
            {
                // Faint pixels, such as a soft shadow or edge, do not widen the box.
                if (data.getPixelColour (x, y).getAlpha() > 170)
                {
                    minX = std::min (minX, x);
                    maxX = std::max (maxX, x);
                    minY = std::min (minY, y);
                    maxY = std::max (maxY, y);
                }
            }
        }
    }

    // With no box, or one only a pixel wide or high, the whole card is used.
    const auto trimmed = (maxX > minX && maxY > minY)
                           ? cutPixelRect (card, { minX, minY, maxX - minX + 1, maxY - minY + 1 })
                           : card;

    using PictureLayout::cardFaceWidth;
    using PictureLayout::cardFaceHeight;

    // rescaled() hands back the same picture when the size already fits.
    auto face = (trimmed.getWidth() == cardFaceWidth && trimmed.getHeight() == cardFaceHeight)
                  ? trimmed.createCopy()
                  : trimmed.rescaled (cardFaceWidth, cardFaceHeight, juce::Graphics::highResamplingQuality);

    // forEachArgbPixel needs ARGB, and a card without alpha may still be in another format here.
    if (face.getFormat() != juce::Image::ARGB)
        face = face.convertedToFormat (juce::Image::ARGB);

    // Warm the bright paper: scaling a channel commutes with premultiplying,
    // so only the green used for the amount needs unpremultiplying.
    forEachArgbPixel (face, [] (juce::PixelARGB& p)
    {
        const auto alpha = p.getAlpha();

        if (alpha == 0)
            return;

        const float g = std::min (1.0f, toFloat (p.getGreen()) / toFloat (alpha));
        // The amount rises from 0 at green 0.52 to 1 just below full green. Opaque white becomes
        // red 255, green 248, blue 231; darker print is left alone.
        const float s = juce::jlimit (0.0f, 1.0f, (g - 0.52f) * 2.1f);
        const float blue = toFloat (p.getBlue()) * (1.0f - 0.095f * s);
        const float green = toFloat (p.getGreen()) * (1.0f - 0.026f * s);
        p.setARGB (alpha, p.getRed(), toByte (green), toByte (blue));
    });

    return face;
}

juce::Image makeCardBack()
{
    // Starts cleared, so the corners outside the rounded card stay transparent. The coordinates
    // below are fixed numbers and do not follow a change of the card's size.
    juce::Image back (juce::Image::ARGB, PictureLayout::cardBackWidth, PictureLayout::cardBackHeight, true);
    juce::Graphics g (back);

    g.setColour (juce::Colour (0xfff6e8ca));
    g.fillRoundedRectangle ({ 5.0f, 5.0f, 246.0f, 348.0f }, 21.0f);
    g.setColour (juce::Colour (0xff55191a));
    g.fillRoundedRectangle ({ 20.0f, 20.0f, 216.0f, 318.0f }, 14.0f);
    g.setColour (juce::Colour (0xffc79d62));
    g.drawRoundedRectangle ({ 25.0f, 25.0f, 206.0f, 308.0f }, 9.0f, 2.5f);

    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 6; ++j)
            drawBrandMark (g, { 30.0f + 36.0f * (float) j, 32.0f + 41.0f * (float) i, 18.0f, 18.0f },
                           juce::Colour (0xffd6a577));

    // Shares its centre (128, 179) with the card's outer shape. It is filled after the grid of
    // marks so that it hides those beneath it.
    const juce::Rectangle<float> circle { 76.0f, 127.0f, 104.0f, 104.0f };
    g.setColour (juce::Colour (0xff3a1011));
    g.fillEllipse (circle);
    g.setColour (juce::Colour (0xffdbb980));
    g.drawEllipse (circle, 2.5f);

    drawBrandMark (g, { 98.0f, 148.0f, 64.0f, 64.0f }, juce::Colour (0xfff4d9a5));
    return back;
}

std::array<juce::Image, PictureLayout::filmstripFrames> cutFilmstrip (const juce::Image& strip)
{
    using namespace PictureLayout;
    std::array<juce::Image, filmstripFrames> frames;

    // Frames run left to right, then down: the remainder picks the column and the quotient the
    // row. A frame outside the strip stays invalid, but keeps its place in the array.
    for (int i = 0; i < filmstripFrames; ++i)
        frames[(size_t) i] = cutPixelRect (strip, { (i % filmstripColumns) * frameSize,
                                                    (i / filmstripColumns) * frameSize,
                                                    frameSize, frameSize });

    return frames;
}

// Distance from the picture's centre to the farthest pixel that is not fully clear, measured to
// pixel centres. An opaque 3 x 3 picture gives about 1.41, from (1.5, 1.5) to (0.5, 0.5); a wholly
// clear one gives 0.
float visibleRadius (const juce::Image& picture)
{
    if (! picture.isValid())
        return 0.0f;

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const float cx = 0.5f * (float) pixels.width, cy = 0.5f * (float) pixels.height;
    float largest = 0.0f;

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
                largest = juce::jmax (largest, juce::Point<float> ((float) x + 0.5f - cx, (float) y + 0.5f - cy).getDistanceFromOrigin());

    return largest;
}

LampPictures cutLampPictures (const juce::Image& lampSheet)
{
    // The quarters are cut at a fixed pixel size, without scaling to the sheet. Their order, top
    // left, top right, bottom left, bottom right, decides which member of LampPictures each one
    // fills.
    constexpr int q = PictureLayout::lampQuarter;
    return { cutPixelRect (lampSheet, { 0, 0, q, q }), cutPixelRect (lampSheet, { q, 0, q, q }),
             cutPixelRect (lampSheet, { 0, q, q, q }), cutPixelRect (lampSheet, { q, q, q, q }) };
}
