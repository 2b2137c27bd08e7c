// Drawing straight into an image's pixels: a filled path and a transformed
// picture, giving the pixels that the framework's software renderer gives for
// the same call on that image with a clip of one rectangle, without its saved
// states, clip regions and per-call allocations. The plates that draw many
// small shapes or a turning picture on every frame use these on an image of
// their own. The destination is ARGB or RGB (on an RGB image the renderer
// blends the colour channels as it does on an opaque ARGB one).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class PolygonTable;

namespace PixelFills
{
    // Fills path with colour, as Graphics::fillPath with that colour (and
    // opacity 1) does on an image clipped to clip, where dest holds that
    // image's pixels from origin on (the path is not moved, so its corners
    // round as they would on the whole image).
    void fillPath (const juce::Image::BitmapData& dest, juce::Point<int> origin, juce::Rectangle<int> clip,
                   const juce::Path& path, juce::Colour colour);

    // Fills the closed polygon through numCorners corners with colour, as
    // fillPath does for a path through them (non-zero winding), building its
    // runs in table (kept by the caller between fills). split is the
    // PolygonTable hint: the first corner of the polygon's way back.
    void fillPolygon (const juce::Image::BitmapData& dest, juce::Point<int> origin, juce::Rectangle<int> clip,
                      PolygonTable& table, const juce::Point<float>* corners, int numCorners, int split, juce::Colour colour);

    // Draws picture through transform at opacity alpha (0..255) with high
    // resampling quality, as Graphics::drawImageTransformed does on dest
    // clipped to clip. Returns false, having drawn nothing, for what the
    // renderer draws as a plain copy (a transform that only translates), a
    // picture that is not ARGB, a destination that is neither ARGB nor RGB,
    // or a singular transform: the caller draws those through Graphics.
    bool drawImageTransformed (const juce::Image::BitmapData& dest, juce::Rectangle<int> clip,
                               const juce::Image& picture, const juce::AffineTransform& transform, int alpha);

    // A picture's samples through a transform within a clip, kept to be
    // blended again: for a picture drawn through the same transform within
    // the same clip on every frame at an opacity that changes (a lamp), blend
    // gives the pixels drawImageTransformed gives, without building the
    // clip's tables or sampling the picture afresh each time.
    class SampledPicture
    {
    public:
        // Samples picture for drawing through transform within clip on
        // pixels width by height, unless it holds those samples already (the
        // picture's pixels are taken not to change). Returns false, having
        // sampled nothing, where drawImageTransformed would leave the
        // drawing to the caller.
        bool prepare (int width, int height, juce::Rectangle<int> clip, const juce::Image& picture,
                      const juce::AffineTransform& transform);

        // Blends the prepared samples onto dest (ARGB or RGB pixels of the
        // prepared size) at opacity alpha (0..255), as drawImageTransformed
        // draws the picture there.
        void blend (const juce::Image::BitmapData& dest, int alpha) const;

    private:
        struct Sample
        {
            int x, y;
            juce::PixelARGB colour;
            juce::int16 level;
            juce::uint8 kind;
        };

        std::vector<Sample> samples;
        juce::Image sampledFrom;
        juce::AffineTransform sampledThrough;
        juce::Rectangle<int> sampledWithin;
    };

    // Draws an ARGB picture with its top-left at position, at opacity alpha
    // (0..255), as Graphics::drawImageAt does on dest where the clip covers
    // the picture (every pixel blended at the same level). Returns false,
    // having drawn nothing, when the picture is not ARGB, dest is neither
    // ARGB nor RGB, or the picture does not lie wholly within dest.
    bool drawImageAt (const juce::Image::BitmapData& dest, const juce::Image& picture, juce::Point<int> position, int alpha);

    // Blends width packed ARGB pixels from source onto dest, as PixelARGB::blend
    // does pixel by pixel: plainly, or at level (up to 256, which blends as
    // plainly).
    void blendPixels (juce::PixelARGB* dest, const juce::PixelARGB* source, int width, juce::uint32 level, bool plain) noexcept;
}
