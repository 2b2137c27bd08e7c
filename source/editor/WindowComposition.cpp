#include "WindowComposition.h"

#include "PixelBlendsAvx2.h"
#include "PixelFills.h"
#include "PixelLayout.h"

#include <cstring>
#include <type_traits>
#include <typeinfo>

#if defined (__SSE2__) || defined (_M_X64) || defined (_M_AMD64)
 #include <emmintrin.h>
 #define VELMAR_WINDOW_COMPOSITION_SSE2 1
#else
 #define VELMAR_WINDOW_COMPOSITION_SSE2 0
#endif

namespace
{
    using juce::PixelARGB;
    using juce::PixelRGB;
    using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
    using Context = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<SavedState>;
    using StateStack = juce::RenderingHelpers::SavedStateStack<SavedState>;

    // The renderer keeps its current state in a protected member; a member
    // pointer named through a derived class reaches it.
    struct StateAccess : Context
    {
        static StateStack Context::* stackMember() noexcept  { return &StateAccess::stack; }
    };

    // g's current state when g draws through the framework's own software
    // renderer (not a class derived from it, which may draw differently).
    SavedState* softwareRendererState (juce::Graphics& g)
    {
        auto& context = g.getInternalContext();

        if (typeid (context) != typeid (juce::LowLevelGraphicsSoftwareRenderer))
            return nullptr;

        Context& stackBased = static_cast<juce::LowLevelGraphicsSoftwareRenderer&> (context);
        return &*(stackBased.*StateAccess::stackMember());
    }

    // Sets width ARGB pixels from packed RGB ones with alpha 0xff, as
    // PixelARGB::blend (PixelRGB) does: eight pixels at a time in AVX2 lanes
    // where the processor has them, then four at a time, from a 16-byte load
    // where the row holds that many bytes from the first on, else from three
    // words.
    void copyOpaque (PixelARGB* d, const PixelRGB* s, int width) noexcept
    {
        int i = 0;

        if constexpr (PixelLayout::bytesInMemoryOrder)
        {
            constexpr juce::uint32 opaque = 0xff000000;
            const auto* bytes = reinterpret_cast<const juce::uint8*> (s);

            i = PixelBlendsAvx2::copyOpaqueRow (d, s, width);

           #if VELMAR_WINDOW_COMPOSITION_SSE2
            const auto alpha = _mm_set1_epi32 ((int) opaque);

            for (; 3 * (width - i) >= 16; i += 4)
            {
                const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + 3 * i));
                const auto first = _mm_unpacklo_epi32 (v, _mm_srli_si128 (v, 3));
                const auto second = _mm_unpacklo_epi32 (_mm_srli_si128 (v, 6), _mm_srli_si128 (v, 9));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i), _mm_or_si128 (_mm_unpacklo_epi64 (first, second), alpha));
            }
           #endif

            for (; i + 3 < width; i += 4)
            {
                juce::uint32 w[3], out[4];
                std::memcpy (w, bytes + 3 * i, sizeof (w));
                out[0] = w[0] | opaque;
                out[1] = (w[0] >> 24) | (w[1] << 8) | opaque;
                out[2] = (w[1] >> 16) | (w[2] << 16) | opaque;
                out[3] = (w[2] >> 8) | opaque;
                std::memcpy (static_cast<void*> (d + i), out, sizeof (out));
            }
        }

        for (; i < width; ++i)
            d[i].blend (s[i]);
    }

    // The picture over the runs of the clip's edge table onto ARGB pixels,
    // with the framework's image fill's arithmetic for each call: single
    // pixels and runs below level 0xfe blended at their level scaled by the
    // opacity, other runs blended plainly (an RGB picture's pixels then just
    // set).
    template <typename SourcePixel>
    struct CopyFill
    {
        CopyFill (const juce::Image::BitmapData& d, const juce::Image::BitmapData& s, int alpha, int x, int y) noexcept
            : dest (d), source (s), extraAlpha (alpha + 1), xOffset (x), yOffset (y)
        {
        }

        void setEdgeTableYPos (int y) noexcept
        {
            line = reinterpret_cast<PixelARGB*> (dest.getLinePointer (y));
            sourceLine = reinterpret_cast<const SourcePixel*> (source.getLinePointer (y - yOffset));
        }

        void handleEdgeTablePixel (int x, int level) const noexcept
        {
            line[x].blend (sourceLine[x - xOffset], (juce::uint32) ((level * extraAlpha) >> 8));
        }

        void handleEdgeTablePixelFull (int x) const noexcept
        {
            line[x].blend (sourceLine[x - xOffset], (juce::uint32) extraAlpha);
        }

        void handleEdgeTableLine (int x, int width, int level) const noexcept  { run (x, width, (level * extraAlpha) >> 8); }
        void handleEdgeTableLineFull (int x, int width) const noexcept         { run (x, width, extraAlpha); }

    private:
        const juce::Image::BitmapData& dest;
        const juce::Image::BitmapData& source;
        const int extraAlpha, xOffset, yOffset;
        PixelARGB* line = nullptr;
        const SourcePixel* sourceLine = nullptr;

        void run (int x, int width, int level) const noexcept
        {
            auto* d = line + x;
            const auto* s = sourceLine + (x - xOffset);
            const bool plain = level >= 0xfe;

            if constexpr (std::is_same_v<SourcePixel, PixelARGB>)
            {
                PixelFills::blendPixels (d, s, width, (juce::uint32) level, plain);
            }
            else if (plain)
            {
                copyOpaque (d, s, width);
            }
            else
            {
                for (int i = 0; i < width; ++i)
                    d[i].blend (s[i], (juce::uint32) level);
            }
        }
    };

    template <typename SourcePixel>
    void copyThrough (const juce::EdgeTable& table, const juce::Image::BitmapData& dest, const juce::Image::BitmapData& source,
                      int alpha, int x, int y)
    {
        CopyFill<SourcePixel> fill (dest, source, alpha, x, y);
        table.iterate (fill);
    }

    // The picture through a clip of whole rectangles at full opacity. The
    // renderer turns such a clip into an edge table of full coverage over
    // the same pixels, and at full opacity a pixel comes out the same
    // whether its run starts with it or not: every pixel of area the
    // rectangles cover (they never overlap) is copied plainly, row by row.
    template <typename SourcePixel>
    void copyThrough (const juce::RectangleList<int>& rectangles, juce::Rectangle<int> area,
                      const juce::Image::BitmapData& dest, const juce::Image::BitmapData& source, int x, int y)
    {
        CopyFill<SourcePixel> fill (dest, source, 255, x, y);

        for (const auto& rectangle : rectangles)
        {
            const auto r = rectangle.getIntersection (area);

            for (int row = r.getY(); row < r.getBottom(); ++row)
            {
                fill.setEdgeTableYPos (row);
                fill.handleEdgeTableLineFull (r.getX(), r.getWidth());
            }
        }
    }
}

bool WindowComposition::copyImageAt (juce::Graphics& g, const juce::Image& picture, int x, int y)
{
    auto* state = softwareRendererState (g);

    if (state == nullptr || ! state->transform.isOnlyTranslated || state->image.getFormat() != juce::Image::ARGB
        || (picture.getFormat() != juce::Image::ARGB && picture.getFormat() != juce::Image::RGB))
        return false;

    // From here on as Graphics::drawImageAt and the renderer's drawImage take
    // it: nothing for an invalid picture, an empty clip or a clear colour.
    if (! picture.isValid() || state->clip == nullptr || state->fillType.colour.isTransparent())
        return true;

    const auto t = state->transform.getTransformWith (juce::AffineTransform::translation ((float) x, (float) y));
    auto tx = (int) (t.getTranslationX() * 256.0f);
    auto ty = (int) (t.getTranslationY() * 256.0f);

    // The renderer resamples a picture placed between whole pixels: left to it.
    if (state->interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return false;

    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;

    const auto area = juce::Rectangle<int> (tx, ty, picture.getWidth(), picture.getHeight())
                          .getIntersection (state->getMaximumBounds());

    if (area.isEmpty())
        return true;

    const int alpha = state->fillType.colour.getAlpha();

    // Calls copy (dest, source, tag) with a null pointer of the picture's
    // pixel type when both are packed rows of pixels the fills read; false
    // otherwise.
    auto withPackedRows = [&] (auto&& copy)
    {
        const juce::Image::BitmapData dest (state->image, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);

        if (dest.pixelStride != (int) sizeof (PixelARGB))
            return false;

        if (source.pixelFormat == juce::Image::ARGB && source.pixelStride == (int) sizeof (PixelARGB))
        {
            copy (dest, source, static_cast<PixelARGB*> (nullptr));
            return true;
        }

        if (source.pixelFormat == juce::Image::RGB && source.pixelStride == (int) sizeof (PixelRGB))
        {
            copy (dest, source, static_cast<PixelRGB*> (nullptr));
            return true;
        }

        return false;
    };

    if (alpha == 255)
    {
        if (auto* list = dynamic_cast<SavedState::RectangleListRegionType*> (state->clip.get()))
        {
            const auto copied = withPackedRows ([&] (const auto& dest, const auto& source, auto* tag)
            {
                copyThrough<std::remove_pointer_t<decltype (tag)>> (list->clip, area, dest, source, tx, ty);
            });

            if (copied)
                return true;
        }
    }

    // The picture's area cut by the clip, as the renderer cuts it.
    const auto clipped = state->clip->applyClipTo (*new SavedState::EdgeTableRegionType (area));

    if (clipped == nullptr)
        return true;

    auto* region = dynamic_cast<SavedState::EdgeTableRegionType*> (clipped.get());

    const auto copied = region != nullptr && withPackedRows ([&] (const auto& dest, const auto& source, auto* tag)
    {
        copyThrough<std::remove_pointer_t<decltype (tag)>> (region->edgeTable, dest, source, alpha, tx, ty);
    });

    if (! copied)
        clipped->renderImageUntransformed (*state, picture, alpha, tx, ty, false);

    return true;
}

void WindowComposition::drawImageAt (juce::Graphics& g, const juce::Image& picture, int x, int y)
{
    if (! copyImageAt (g, picture, x, y))
        g.drawImageAt (picture, x, y);
}
