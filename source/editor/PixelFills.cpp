#include "PixelFills.h"

#include "PixelBlendsAvx2.h"
#include "PixelLayout.h"
#include "PolygonTable.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined (__SSE2__) || defined (_M_X64) || defined (_M_AMD64)
 #include <emmintrin.h>
 #define VELMAR_PIXEL_FILLS_SSE2 1
#else
 #define VELMAR_PIXEL_FILLS_SSE2 0
#endif

namespace
{
    using juce::PixelARGB;

    template <typename DestPixel>
    DestPixel* pixelAt (const juce::Image::BitmapData& data, int x, int y) noexcept
    {
        return reinterpret_cast<DestPixel*> (data.getPixelPointer (x, y));
    }

    // What the fills draw on: ARGB pixels, or RGB ones (which take the same
    // colour channels from a blend that an opaque ARGB pixel takes).
    bool drawableFormat (const juce::Image::BitmapData& dest) noexcept
    {
        return dest.pixelFormat == juce::Image::ARGB || dest.pixelFormat == juce::Image::RGB;
    }

    // A destination pixel's bytes as a word (an RGB pixel's fourth byte 0),
    // and back. An RGB pixel is read as a 16-bit and an 8-bit piece joined in
    // a register: copied through memory it would be stored in two parts and
    // read back whole, which stalls until the stores have gone through.
    template <typename DestPixel>
    forcedinline juce::uint32 loadPixelWord (const DestPixel* p) noexcept
    {
        if constexpr (std::is_same_v<DestPixel, PixelARGB>)
        {
            juce::uint32 w;
            std::memcpy (&w, static_cast<const void*> (p), sizeof (w));
            return w;
        }
        else
        {
            juce::uint16 low;
            std::memcpy (&low, static_cast<const void*> (p), sizeof (low));
            return low | ((juce::uint32) reinterpret_cast<const juce::uint8*> (p)[2] << 16);
        }
    }

    template <typename DestPixel>
    forcedinline void storePixelWord (DestPixel* p, juce::uint32 w) noexcept
    {
        if constexpr (std::is_same_v<DestPixel, PixelARGB>)
        {
            std::memcpy (static_cast<void*> (p), &w, sizeof (w));
        }
        else
        {
            const auto low = (juce::uint16) w;
            std::memcpy (static_cast<void*> (p), &low, sizeof (low));
            reinterpret_cast<juce::uint8*> (p)[2] = (juce::uint8) (w >> 16);
        }
    }

    // Calls use with a null pointer of dest's pixel type (ARGB or RGB).
    template <typename Use>
    void withPixelType (const juce::Image::BitmapData& dest, Use&& use)
    {
        if (dest.pixelFormat == juce::Image::RGB)
            use (static_cast<juce::PixelRGB*> (nullptr));
        else
            use (static_cast<PixelARGB*> (nullptr));
    }

   #if VELMAR_PIXEL_FILLS_SSE2
    // Each byte's channel blended under a source channel as PixelARGB::blend
    // and PixelRGB::blend compute it: c = min (255, s + ((d * inverse) >> 8)),
    // with inverse = 256 - the source's alpha, the bytes in 16-bit lanes.
    forcedinline __m128i blendLanes (__m128i under, __m128i source, __m128i inverse) noexcept
    {
        return _mm_add_epi16 (source, _mm_srli_epi16 (_mm_mullo_epi16 (under, inverse), 8));
    }

    // A pixel word (an RGB pixel's fourth byte 0) with a source pixel blended
    // on, the source's channels in the low four 16-bit lanes.
    forcedinline juce::uint32 blendWord (juce::uint32 word, __m128i source, __m128i inverse) noexcept
    {
        const auto blended = blendLanes (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) word), _mm_setzero_si128()), source, inverse);
        return (juce::uint32) _mm_cvtsi128_si32 (_mm_packus_epi16 (blended, blended));
    }

    // 256 minus the source's alpha, in every lane.
    forcedinline __m128i inverseAlpha (__m128i source) noexcept
    {
        const auto alpha = _mm_shufflelo_epi16 (source, _MM_SHUFFLE (3, 3, 3, 3));
        return _mm_sub_epi16 (_mm_set1_epi16 (256), _mm_unpacklo_epi64 (alpha, alpha));
    }
   #endif

    // A solid colour over the runs of an edge table, as the renderer blends it:
    // a pixel at a level scales the colour by level / 256, a run at a level by
    // (level + 1) / 256 (PixelARGB::multiplyAlpha), and a full run blends the
    // colour as it is (over which a colour of alpha 255 blends as a copy).
    template <typename DestPixel>
    struct SolidFill
    {
        SolidFill (const juce::Image::BitmapData& d, juce::Point<int> o, PixelARGB c) noexcept
            : dest (d), origin (o), colour (c)
        {
           #if VELMAR_PIXEL_FILLS_SSE2
            source = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) colour.getNativeARGB()), _mm_setzero_si128());
           #endif
        }

        const juce::Image::BitmapData& dest;
        juce::Point<int> origin;
        PixelARGB colour;
        DestPixel* line = nullptr;

        void setEdgeTableYPos (int y) noexcept   { line = pixelAt<DestPixel> (dest, 0, y - origin.y); }
        DestPixel* at (int x) const noexcept      { return juce::addBytesToPointer (line, (x - origin.x) * dest.pixelStride); }

        void handleEdgeTablePixel (int x, int level) const noexcept
        {
           #if VELMAR_PIXEL_FILLS_SSE2
            if constexpr (PixelLayout::bytesInMemoryOrder)
            {
                // (s * level) >> 8 for each channel, alpha included.
                const auto scaled = _mm_srli_epi16 (_mm_mullo_epi16 (source, _mm_set1_epi16 ((short) level)), 8);
                auto* p = at (x);
                storePixelWord (p, blendWord (loadPixelWord (p), scaled, inverseAlpha (scaled)));
                return;
            }
           #endif

            at (x)->blend (colour, (juce::uint32) level);
        }

        void handleEdgeTablePixelFull (int x) const noexcept
        {
           #if VELMAR_PIXEL_FILLS_SSE2
            if constexpr (PixelLayout::bytesInMemoryOrder)
            {
                auto* p = at (x);
                storePixelWord (p, blendWord (loadPixelWord (p), source, inverseAlpha (source)));
                return;
            }
           #endif

            at (x)->blend (colour);
        }

        void handleEdgeTableLineFull (int x, int width) const noexcept
        {
           #if VELMAR_PIXEL_FILLS_SSE2
            if constexpr (PixelLayout::bytesInMemoryOrder)
            {
                if (dest.pixelStride == (int) sizeof (DestPixel))
                {
                    blendPacked (at (x), source, width);
                    return;
                }
            }
           #endif

            run (at (x), colour, width);
        }

        void handleEdgeTableLine (int x, int width, int level) const noexcept
        {
           #if VELMAR_PIXEL_FILLS_SSE2
            if constexpr (PixelLayout::bytesInMemoryOrder)
            {
                if (dest.pixelStride == (int) sizeof (DestPixel))
                {
                    // (s * (level + 1)) >> 8 for each channel, as multiplyAlpha.
                    blendPacked (at (x), _mm_srli_epi16 (_mm_mullo_epi16 (source, _mm_set1_epi16 ((short) (level + 1))), 8), width);
                    return;
                }
            }
           #endif

            auto p = colour;
            p.multiplyAlpha (level);
            run (at (x), p, width);
        }

        void run (DestPixel* p, PixelARGB c, int width) const noexcept
        {
            const bool replace = c.getAlpha() >= 0xff;

            do
            {
                if (replace)
                    p->set (c);
                else
                    p->blend (c);

                p = juce::addBytesToPointer (p, dest.pixelStride);
            } while (--width > 0);
        }

       #if VELMAR_PIXEL_FILLS_SSE2
        __m128i source;

        // Blends the colour in the low four 16-bit lanes of c over width
        // packed pixels from p on: four at a time, then one by one.
        static void blendPacked (DestPixel* p, __m128i c, int width) noexcept
        {
            const auto inverse = inverseAlpha (c);
            const auto zero = _mm_setzero_si128();
            auto* bytes = reinterpret_cast<juce::uint8*> (p);

            if constexpr (std::is_same_v<DestPixel, PixelARGB>)
            {
                const auto both = _mm_unpacklo_epi64 (c, c);

                for (; width >= 4; width -= 4, bytes += 16)
                {
                    const auto four = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes));
                    const auto low = blendLanes (_mm_unpacklo_epi8 (four, zero), both, inverse);
                    const auto high = blendLanes (_mm_unpackhi_epi8 (four, zero), both, inverse);
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (bytes), _mm_packus_epi16 (low, high));
                }
            }
            else
            {
                // Four RGB pixels are twelve bytes: the colour's three bytes
                // repeated, as eight bytes and four.
                const auto word = (std::uint64_t) (juce::uint32) _mm_cvtsi128_si32 (_mm_packus_epi16 (c, c)) & 0xffffff;
                const auto firstEight = _mm_unpacklo_epi8 (_mm_cvtsi64_si128 ((long long) (word | (word << 24) | (word << 48))), zero);
                const auto lastFour = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) ((word >> 16) | (word << 8))), zero);

                for (; width >= 4; width -= 4, bytes += 12)
                {
                    juce::uint32 tail;
                    std::memcpy (&tail, bytes + 8, sizeof (tail));
                    const auto low = blendLanes (_mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (bytes)), zero), firstEight, inverse);
                    const auto high = blendLanes (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) tail), zero), lastFour, inverse);
                    const auto packed = _mm_packus_epi16 (low, high);
                    _mm_storel_epi64 (reinterpret_cast<__m128i*> (bytes), packed);
                    tail = (juce::uint32) _mm_cvtsi128_si32 (_mm_srli_si128 (packed, 8));
                    std::memcpy (bytes + 8, &tail, sizeof (tail));
                }
            }

            for (; width > 0; --width, bytes += sizeof (DestPixel))
            {
                auto* pixel = reinterpret_cast<DestPixel*> (bytes);
                storePixelWord (pixel, blendWord (loadPixelWord (pixel), c, inverse));
            }
        }
       #endif
    };

    // Steps a value across a run of pixels in whole steps, spreading the
    // remainder evenly, as the renderer's span interpolator does.
    struct Stepper
    {
        int n = 0, numSteps = 1, step = 0, modulo = 0, remainder = 0;

        void set (int n1, int n2, int steps, int offset) noexcept
        {
            numSteps = steps;
            step = (n2 - n1) / numSteps;
            remainder = modulo = (n2 - n1) % numSteps;
            n = n1 + offset;

            if (modulo <= 0)
            {
                modulo += numSteps;
                remainder += numSteps;
                --step;
            }

            modulo -= numSteps;
        }

        void next() noexcept
        {
            modulo += remainder;
            n += step;

            if (modulo > 0)
            {
                modulo -= numSteps;
                ++n;
            }
        }
    };

    // An ARGB picture sampled between its four nearest pixels. Where all
    // four are clear (or, without SSE2, all the same) the average is known
    // without the weighting, and a clear sample leaves the destination as it
    // is. Small and copied into the pixel loops, so that the compiler keeps
    // it in registers across the stores to the destination.
    struct Sampler
    {
        const juce::uint8* data;
        int lineStride, pixelStride, maxX, maxY;

        const juce::uint8* at (int x, int y) const noexcept  { return data + y * lineStride + x * pixelStride; }

        static juce::uint32 word (const juce::uint8* p) noexcept
        {
            juce::uint32 w;
            std::memcpy (&w, p, sizeof (w));
            return w;
        }

        // The sample at (hiX, hiY) in 1/256 pixels; false when it is clear.
        forcedinline bool sample (PixelARGB& out, int hiX, int hiY) const noexcept
        {
            int loX = hiX >> 8, loY = hiY >> 8;

            if (juce::isPositiveAndBelow (loX, maxX))
            {
                if (juce::isPositiveAndBelow (loY, maxY))
                    return average4 (out, at (loX, loY), (juce::uint32) (hiX & 255), (juce::uint32) (hiY & 255));

                return average2 (out, at (loX, loY < 0 ? 0 : maxY), pixelStride, (juce::uint32) (hiX & 255));
            }

            if (juce::isPositiveAndBelow (loY, maxY))
                return average2 (out, at (loX < 0 ? 0 : maxX, loY), lineStride, (juce::uint32) (hiY & 255));

            loX = juce::jlimit (0, maxX, loX);
            loY = juce::jlimit (0, maxY, loY);
            const auto w = word (at (loX, loY));
            std::memcpy (static_cast<void*> (&out), &w, sizeof (w));
            return w != 0;
        }

        // Blends the sample at (hiX, hiY) onto d: plainly, or at alpha (up to
        // 256, which blends as plainly).
        template <bool plain, typename DestPixel>
        forcedinline void sampleOnto (DestPixel* d, int hiX, int hiY, juce::uint32 alpha) const noexcept
        {
           #if VELMAR_PIXEL_FILLS_SSE2
            if constexpr (PixelLayout::bytesInMemoryOrder)
            {
                const int loX = hiX >> 8, loY = hiY >> 8;

                if (juce::isPositiveAndBelow (loX, maxX) && juce::isPositiveAndBelow (loY, maxY))
                {
                    blendAverage4<plain> (d, at (loX, loY), (juce::uint32) (hiX & 255), (juce::uint32) (hiY & 255), alpha);
                    return;
                }
            }
           #endif

            PixelARGB p;

            if (! sample (p, hiX, hiY))
                return;

            if (plain)
                d->blend (p);
            else
                d->blend (p, alpha);
        }

       #if VELMAR_PIXEL_FILLS_SSE2
        // [256 - f] in the low four 16-bit lanes, [f] in the high four.
        static forcedinline __m128i weights (juce::uint32 f) noexcept
        {
            const auto low = _mm_shufflelo_epi16 (_mm_cvtsi32_si128 ((int) f), 0);
            return _mm_add_epi16 (_mm_xor_si128 (_mm_unpacklo_epi64 (low, low), _mm_set_epi16 (0, 0, 0, 0, -1, -1, -1, -1)),
                                  _mm_set_epi16 (0, 0, 0, 0, 257, 257, 257, 257));
        }

        // The same sums in SSE2 lanes: the rows' sums of a byte and its
        // neighbour to the right (at most 256 x 255) in 16-bit lanes, top row
        // low and bottom row high, their products with the column's weights
        // in 32-bit lanes (from the low and high halves of the 16-bit
        // products). The four channels (at most 255) come out in the low
        // 16-bit lanes, blue first; false, with nothing computed, when all
        // four pixels are clear.
        forcedinline bool bilinear (__m128i& out, const juce::uint8* s, juce::uint32 fx, juce::uint32 fy) const noexcept
        {
            const auto zero = _mm_setzero_si128();
            const auto row0 = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s));
            const auto row1 = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + lineStride));

            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_or_si128 (row0, row1), zero)) == 0xffff)
                return false;

            const auto wx = weights (fx);
            const auto h0 = _mm_mullo_epi16 (_mm_unpacklo_epi8 (row0, zero), wx);
            const auto h1 = _mm_mullo_epi16 (_mm_unpacklo_epi8 (row1, zero), wx);
            const auto rows = _mm_add_epi16 (_mm_unpacklo_epi64 (h0, h1), _mm_unpackhi_epi64 (h0, h1));
            const auto wy = weights (fy);
            const auto low = _mm_mullo_epi16 (rows, wy), high = _mm_mulhi_epu16 (rows, wy);
            const auto sum = _mm_add_epi32 (_mm_add_epi32 (_mm_unpacklo_epi16 (low, high), _mm_unpackhi_epi16 (low, high)),
                                            _mm_set1_epi32 (0x8000));
            const auto channels = _mm_srli_epi32 (sum, 16);
            out = _mm_packs_epi32 (channels, channels);
            return true;
        }

        forcedinline bool average4 (PixelARGB& out, const juce::uint8* s, juce::uint32 fx, juce::uint32 fy) const noexcept
        {
            __m128i channels;

            if (! bilinear (channels, s, fx, fy))
                return false;

            const auto w = (juce::uint32) _mm_cvtsi128_si32 (_mm_packus_epi16 (channels, channels));
            std::memcpy (static_cast<void*> (&out), &w, sizeof (w));
            return true;
        }

        // average4 and the blend of the sample onto d in the same lanes, as
        // PixelARGB::blend and PixelRGB::blend compute each channel:
        // c = min (255, s + ((d * (256 - sa)) >> 8)), with s first scaled to
        // (s * alpha) >> 8 unless plain.
        template <bool plain, typename DestPixel>
        forcedinline void blendAverage4 (DestPixel* d, const juce::uint8* s, juce::uint32 fx, juce::uint32 fy,
                                         juce::uint32 alpha) const noexcept
        {
            __m128i sample;

            if (! bilinear (sample, s, fx, fy))
                return;

            if (! plain)
                sample = _mm_srli_epi16 (_mm_mullo_epi16 (sample, _mm_set1_epi16 ((short) alpha)), 8);

            // (Only the low four lanes count: the alpha is not spread to the
            // high ones, which saves a shuffle per pixel of a turning reel.)
            const auto inverse = _mm_sub_epi16 (_mm_set1_epi16 (256), _mm_shufflelo_epi16 (sample, _MM_SHUFFLE (3, 3, 3, 3)));
            storePixelWord (d, blendWord (loadPixelWord (d), sample, inverse));
        }
       #else
        forcedinline bool average4 (PixelARGB& out, const juce::uint8* s, juce::uint32 fx, juce::uint32 fy) const noexcept
        {
            const auto* s01 = s + pixelStride;
            const auto* s11 = s01 + lineStride;
            const auto* s10 = s + lineStride;
            const auto w00 = word (s), w01 = word (s01), w11 = word (s11), w10 = word (s10);

            if ((w00 | w01 | w11 | w10) == 0)
                return false;

            if (w00 == w01 && w00 == w11 && w00 == w10)
            {
                std::memcpy (static_cast<void*> (&out), &w00, sizeof (w00));
                return true;
            }

            // The four weighted sums (1 - fx)(1 - fy) s00 + ... in whole
            // numbers, as the rows' sums weighted by the column's: each byte
            // in its own lane of a 64-bit word, the row sums in 16-bit lanes
            // (at most 256 x 255), the column's in 32-bit lanes.
            const std::uint64_t top = (256 - fx) * spread (w00) + fx * spread (w01);
            const std::uint64_t bottom = (256 - fx) * spread (w10) + fx * spread (w11);
            constexpr std::uint64_t lanes32 = 0x0000ffff0000ffffull, half = 0x0000800000008000ull;
            const std::uint64_t even = ((top & lanes32) * (256 - fy) + (bottom & lanes32) * fy + half) >> 16;
            const std::uint64_t odd = (((top >> 16) & lanes32) * (256 - fy) + ((bottom >> 16) & lanes32) * fy + half) >> 16;
            const std::uint64_t bytes = (even & 0x000000ff000000ffull) | ((odd & 0x000000ff000000ffull) << 8);
            const auto w = (juce::uint32) (bytes | (bytes >> 16));
            std::memcpy (static_cast<void*> (&out), &w, sizeof (w));
            return true;
        }
       #endif

        static bool average2 (PixelARGB& out, const juce::uint8* s, int stride, juce::uint32 f) noexcept
        {
            const auto w1 = word (s), w2 = word (s + stride);

            if ((w1 | w2) == 0)
                return false;

            const std::uint64_t sum = (256 - f) * spread (w1) + f * spread (w2) + 0x0080008000800080ull;
            const std::uint64_t bytes = (sum >> 8) & 0x00ff00ff00ff00ffull;
            const std::uint64_t packed = bytes | (bytes >> 8);
            const auto w = (juce::uint32) ((packed & 0xffff) | ((packed >> 16) & 0xffff0000));
            std::memcpy (static_cast<void*> (&out), &w, sizeof (w));
            return true;
        }

        // The four bytes of a pixel word, each in a 16-bit lane.
        static std::uint64_t spread (juce::uint32 w) noexcept
        {
            std::uint64_t x = w;
            x = (x | (x << 16)) & 0x0000ffff0000ffffull;
            return (x | (x << 8)) & 0x00ff00ff00ff00ffull;
        }
    };

    // Where the pixels of a run sample a picture: their centres taken back
    // through the transform, stepped across the run in whole 1/256ths of a
    // picture pixel as the renderer's span interpolator steps them.
    struct SamplePositions
    {
        juce::AffineTransform inverse;
        Stepper xs, ys;

        void startRun (int x, int y, int numPixels) noexcept
        {
            float sx = (float) x + 0.5f, sy = (float) y + 0.5f;
            auto x1 = sx, y1 = sy;
            sx += (float) numPixels;
            inverse.transformPoints (x1, y1, sx, sy);
            xs.set ((int) (x1 * 256.0f), (int) (sx * 256.0f), numPixels, -128);
            ys.set ((int) (y1 * 256.0f), (int) (sy * 256.0f), numPixels, -128);
        }
    };

    Sampler samplerFor (const juce::Image::BitmapData& s) noexcept
    {
        return { s.data, s.lineStride, s.pixelStride, s.width - 1, s.height - 1 };
    }

    // The sampled picture through a transform over the runs of an edge table.
    template <typename DestPixel>
    struct TransformedFill
    {
        TransformedFill (const juce::Image::BitmapData& d, const juce::Image::BitmapData& s,
                         const juce::AffineTransform& t, int alpha)
            : dest (d), sampler (samplerFor (s)), extraAlpha (alpha + 1)
        {
            positions.inverse = t.inverted();
        }

        void setEdgeTableYPos (int y) noexcept
        {
            currentY = y;
            line = pixelAt<DestPixel> (dest, 0, y);
        }

        void handleEdgeTablePixel (int x, int level) noexcept
        {
            startLine (x, 1);
            blendNext (x, (juce::uint32) (level * extraAlpha) >> 8, false);
        }

        void handleEdgeTablePixelFull (int x) noexcept
        {
            startLine (x, 1);
            blendNext (x, (juce::uint32) extraAlpha, false);
        }

        void handleEdgeTableLineFull (int x, int width) noexcept  { handleEdgeTableLine (x, width, 255); }

        void handleEdgeTableLine (int x, int width, int level) noexcept
        {
            startLine (x, width);
            const int a = (level * extraAlpha) >> 8;

            if (a >= 0xfe)
                blendRun<true> (x, width, 0);
            else
                blendRun<false> (x, width, (juce::uint32) a);
        }

    private:
        const juce::Image::BitmapData& dest;
        const Sampler sampler;
        const int extraAlpha;
        int currentY = 0;
        DestPixel* line = nullptr;
        SamplePositions positions;

        void startLine (int x, int numPixels) noexcept  { positions.startRun (x, currentY, numPixels); }

        template <bool plain>
        void blendRun (int x, int width, juce::uint32 alpha) noexcept
        {
            auto* d = juce::addBytesToPointer (line, x * dest.pixelStride);
            const auto s = sampler;
            const int stride = dest.pixelStride;
            auto sx = positions.xs, sy = positions.ys;

            for (int i = 0; i < width; ++i)
            {
                const int hiX = sx.n, hiY = sy.n;
                sx.next();
                sy.next();
                s.sampleOnto<plain> (d, hiX, hiY, alpha);
                d = juce::addBytesToPointer (d, stride);
            }
        }

        void blendNext (int x, juce::uint32 alpha, bool plain) noexcept
        {
            const int hiX = positions.xs.n, hiY = positions.ys.n;
            positions.xs.next();
            positions.ys.next();

            auto* d = juce::addBytesToPointer (line, x * dest.pixelStride);

            if (plain)
                sampler.sampleOnto<true> (d, hiX, hiY, 0);
            else
                sampler.sampleOnto<false> (d, hiX, hiY, alpha);
        }
    };

    // Pixels of a picture blended onto a row of dest at a level (up to 256,
    // which blends as plainly), or plainly. A clear picture pixel leaves the
    // destination as it is either way.
    template <typename DestPixel>
    void blendRow (DestPixel* d, int destStride, const PixelARGB* s, int width, juce::uint32 extraAlpha, bool plain) noexcept
    {
        int i = 0;

       #if VELMAR_PIXEL_FILLS_SSE2
        if constexpr (PixelLayout::bytesInMemoryOrder)
        {
            // Two pixels at a time, each channel in a 16-bit lane.
            constexpr bool argb = std::is_same_v<DestPixel, PixelARGB>;
            const auto zero = _mm_setzero_si128();
            const auto scale = _mm_set1_epi16 ((short) extraAlpha);
            const auto full = _mm_set1_epi16 (256);

            // Eight ARGB pixels at a time in AVX2 lanes where the processor
            // has them, then four at a time, in two registers of two.
            if constexpr (argb)
            {
                if (destStride == 4)
                    i = PixelBlendsAvx2::blendRow (d, s, width, extraAlpha, plain);

                for (; destStride == 4 && i + 3 < width; i += 4)
                {
                    const auto four = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i));

                    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (four, zero)) == 0xffff)
                        continue;

                    auto low = _mm_unpacklo_epi8 (four, zero), high = _mm_unpackhi_epi8 (four, zero);

                    if (! plain)
                    {
                        low = _mm_srli_epi16 (_mm_mullo_epi16 (low, scale), 8);
                        high = _mm_srli_epi16 (_mm_mullo_epi16 (high, scale), 8);
                    }

                    auto* at = reinterpret_cast<__m128i*> (d + i);
                    const auto under = _mm_loadu_si128 (at);
                    const auto lowAlphas = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (low, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
                    const auto highAlphas = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (high, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
                    low = blendLanes (_mm_unpacklo_epi8 (under, zero), low, _mm_sub_epi16 (full, lowAlphas));
                    high = blendLanes (_mm_unpackhi_epi8 (under, zero), high, _mm_sub_epi16 (full, highAlphas));
                    _mm_storeu_si128 (at, _mm_packus_epi16 (low, high));
                }
            }

            for (; i + 1 < width; i += 2)
            {
                const auto pair = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + i));

                if (_mm_cvtsi128_si64 (pair) == 0)
                    continue;

                auto source = _mm_unpacklo_epi8 (pair, zero);

                if (! plain)
                    source = _mm_srli_epi16 (_mm_mullo_epi16 (source, scale), 8);

                auto* d0 = juce::addBytesToPointer (d, i * destStride);
                auto* d1 = juce::addBytesToPointer (d0, destStride);

                // The two destination pixels as two 32-bit words. Two packed
                // RGB pixels are read and written as one 64-bit word when a
                // third pixel follows on the row (its first two bytes are
                // written back as they were).
                const bool packedPair = ! argb && destStride == 3 && i + 2 < width;
                std::uint64_t pairWord = 0;
                juce::uint32 w0 = 0, w1 = 0;

                if (packedPair)
                {
                    std::memcpy (&pairWord, static_cast<const void*> (d0), sizeof (pairWord));
                    w0 = (juce::uint32) (pairWord & 0xffffff);
                    w1 = (juce::uint32) ((pairWord >> 24) & 0xffffff);
                }
                else
                {
                    w0 = loadPixelWord (d0);
                    w1 = loadPixelWord (d1);
                }

                const auto under = _mm_unpacklo_epi8 (_mm_unpacklo_epi32 (_mm_cvtsi32_si128 ((int) w0), _mm_cvtsi32_si128 ((int) w1)), zero);
                const auto alphas = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (source, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
                const auto blended = blendLanes (under, source, _mm_sub_epi16 (full, alphas));
                const auto packed = _mm_packus_epi16 (blended, blended);
                w0 = (juce::uint32) _mm_cvtsi128_si32 (packed);
                w1 = (juce::uint32) _mm_cvtsi128_si32 (_mm_srli_si128 (packed, 4));

                if (packedPair)
                {
                    pairWord = (pairWord & 0xffff000000000000ull) | ((std::uint64_t) (w1 & 0xffffff) << 24) | (w0 & 0xffffff);
                    std::memcpy (static_cast<void*> (d0), &pairWord, sizeof (pairWord));
                }
                else
                {
                    storePixelWord (d0, w0);
                    storePixelWord (d1, w1);
                }
            }
        }
       #endif

        for (; i < width; ++i)
        {
            auto* p = juce::addBytesToPointer (d, i * destStride);

            if (plain)
                p->blend (s[i]);
            else
                p->blend (s[i], extraAlpha);
        }
    }

    bool onlyTranslates (const juce::AffineTransform& t) noexcept
    {
        constexpr float tolerance = 0.002f;
        return std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance
               && std::abs (t.mat00 - 1.0f) < tolerance && std::abs (t.mat11 - 1.0f) < tolerance;
    }
}

void PixelFills::fillPath (const juce::Image::BitmapData& dest, juce::Point<int> origin, juce::Rectangle<int> clip,
                           const juce::Path& path, juce::Colour colour)
{
    clip = clip.getIntersection (juce::Rectangle<int> (dest.width, dest.height) + origin);

    if (path.isEmpty() || clip.isEmpty() || ! drawableFormat (dest))
        return;

    // The renderer builds the shape's table over the whole clip; one over
    // the shape's own reach (a pixel wider, so that no edge is pulled in at
    // its border) holds the same runs for fewer lines.
    const auto reach = path.getBounds().getSmallestIntegerContainer().expanded (1);

    if (! reach.intersects (clip))
        return;

    juce::EdgeTable table (reach.getIntersection (clip), path, {});

    withPixelType (dest, [&] (auto* typeTag)
    {
        SolidFill<std::remove_pointer_t<decltype (typeTag)>> fill (dest, origin, colour.getPixelARGB());
        table.iterate (fill);
    });
}

void PixelFills::fillPolygon (const juce::Image::BitmapData& dest, juce::Point<int> origin, juce::Rectangle<int> clip,
                               PolygonTable& table, const juce::Point<float>* corners, int numCorners, int split,
                               juce::Colour colour)
{
    clip = clip.getIntersection (juce::Rectangle<int> (dest.width, dest.height) + origin);

    if (numCorners < 2 || clip.isEmpty() || ! drawableFormat (dest))
        return;

    // As fillPath: the table over the polygon's reach within the clip.
    auto left = corners[0].x, right = left, top = corners[0].y, bottom = top;

    for (int i = 1; i < numCorners; ++i)
    {
        left = juce::jmin (left, corners[i].x);
        right = juce::jmax (right, corners[i].x);
        top = juce::jmin (top, corners[i].y);
        bottom = juce::jmax (bottom, corners[i].y);
    }

    const auto reach = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom)
                           .getSmallestIntegerContainer().expanded (1);

    if (! reach.intersects (clip))
        return;

    table.build (reach.getIntersection (clip), corners, numCorners, split);

    withPixelType (dest, [&] (auto* typeTag)
    {
        SolidFill<std::remove_pointer_t<decltype (typeTag)>> fill (dest, origin, colour.getPixelARGB());
        table.iterate (fill);
    });
}

namespace
{
    // Whether drawImageTransformed samples picture through transform itself:
    // an ARGB picture turned, stretched or sheared, not only moved.
    bool samplesItself (const juce::Image& picture, const juce::AffineTransform& transform)
    {
        return picture.isValid() && picture.getFormat() == juce::Image::ARGB && ! onlyTranslates (transform)
               && ! transform.isSingularity();
    }

    // The clip (a rectangle) as the renderer holds it once picture is drawn
    // through transform: the clip's table cut down to the picture's outline.
    // Both tables are built over the outline's reach within the clip only (a
    // pixel wider, so that no edge is pulled in at its border): the lines and
    // runs outside it are cut away all the same. Empty when nothing is drawn.
    juce::EdgeTable transformedOutline (juce::Rectangle<int> clip, const juce::Image& picture, const juce::AffineTransform& transform)
    {
        juce::Path outline;
        outline.addRectangle (picture.getBounds());
        const auto reach = picture.getBounds().toFloat().transformedBy (transform).getSmallestIntegerContainer().expanded (1);
        const auto area = clip.getIntersection (reach);

        if (area.isEmpty())
            return juce::EdgeTable (juce::Rectangle<int>());

        juce::EdgeTable table { juce::RectangleList<int> (area) };
        table.clipToEdgeTable (juce::EdgeTable (area, outline, transform));
        return table;
    }

    // What TransformedFill blends at each pixel of the table, kept instead:
    // the pixel, its sample (unless clear, which blends to nothing), and how
    // it is blended (a pixel of a run at the run's level, an edge pixel at
    // its level, or a full edge pixel).
    enum class SampleKind : juce::uint8 { run, edge, fullEdge };

    template <typename Samples>
    struct SampleRecorder
    {
        Sampler sampler;
        SamplePositions positions;
        Samples& samples;
        int currentY = 0;

        void setEdgeTableYPos (int y) noexcept        { currentY = y; }

        void handleEdgeTablePixel (int x, int level)
        {
            positions.startRun (x, currentY, 1);
            record (x, level, SampleKind::edge);
        }

        void handleEdgeTablePixelFull (int x)
        {
            positions.startRun (x, currentY, 1);
            record (x, 255, SampleKind::fullEdge);
        }

        void handleEdgeTableLineFull (int x, int width)  { handleEdgeTableLine (x, width, 255); }

        void handleEdgeTableLine (int x, int width, int level)
        {
            positions.startRun (x, currentY, width);

            for (int i = 0; i < width; ++i)
                record (x + i, level, SampleKind::run);
        }

        void record (int x, int level, SampleKind kind)
        {
            const int hiX = positions.xs.n, hiY = positions.ys.n;
            positions.xs.next();
            positions.ys.next();
            PixelARGB p;

            if (sampler.sample (p, hiX, hiY))
                samples.push_back ({ x, currentY, p, (juce::int16) level, (juce::uint8) kind });
        }
    };
}

bool PixelFills::drawImageTransformed (const juce::Image::BitmapData& dest, juce::Rectangle<int> clip,
                                       const juce::Image& picture, const juce::AffineTransform& transform, int alpha)
{
    if (! samplesItself (picture, transform) || ! drawableFormat (dest))
        return false;

    clip = clip.getIntersection ({ dest.width, dest.height });

    if (alpha <= 0 || clip.isEmpty())
        return true;

    auto table = transformedOutline (clip, picture, transform);

    if (table.isEmpty())
        return true;

    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);

    // The sampler reads a pixel and its right-hand neighbour as one 8-byte
    // load: packed pixels only.
    if (src.pixelStride != (int) sizeof (PixelARGB))
        return false;

    const int extraAlpha = juce::jmin (255, alpha);

    withPixelType (dest, [&] (auto* typeTag)
    {
        TransformedFill<std::remove_pointer_t<decltype (typeTag)>> fill (dest, src, transform, extraAlpha);
        table.iterate (fill);
    });

    return true;
}

bool PixelFills::SampledPicture::prepare (int width, int height, juce::Rectangle<int> clip, const juce::Image& picture,
                                          const juce::AffineTransform& transform)
{
    if (! samplesItself (picture, transform))
        return false;

    clip = clip.getIntersection ({ width, height });

    if (picture.getPixelData() == sampledFrom.getPixelData() && transform == sampledThrough && clip == sampledWithin)
        return true;

    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);

    if (src.pixelStride != (int) sizeof (PixelARGB))
        return false;

    samples.clear();

    if (! clip.isEmpty())
    {
        const auto table = transformedOutline (clip, picture, transform);
        SampleRecorder<std::vector<Sample>> recorder { samplerFor (src), { transform.inverted(), {}, {} }, samples };
        table.iterate (recorder);
    }

    sampledFrom = picture;
    sampledThrough = transform;
    sampledWithin = clip;
    return true;
}

void PixelFills::SampledPicture::blend (const juce::Image::BitmapData& dest, int alpha) const
{
    if (alpha <= 0 || ! drawableFormat (dest))
        return;

    jassert (juce::Rectangle<int> (dest.width, dest.height).contains (sampledWithin));

    // As TransformedFill blends each: runs plainly from level 0xfe on.
    const int extraAlpha = juce::jmin (255, alpha) + 1;

    withPixelType (dest, [&] (auto* typeTag)
    {
        using DestPixel = std::remove_pointer_t<decltype (typeTag)>;

        for (const auto& sample : samples)
        {
            auto* d = pixelAt<DestPixel> (dest, sample.x, sample.y);
            const auto& p = sample.colour;
            const auto level = (juce::uint32) ((sample.level * extraAlpha) >> 8);

            switch ((SampleKind) sample.kind)
            {
                case SampleKind::run:      if (level >= 0xfe) d->blend (p); else d->blend (p, level); break;
                case SampleKind::edge:     d->blend (p, level); break;
                case SampleKind::fullEdge: d->blend (p, (juce::uint32) extraAlpha); break;
            }
        }
    });
}

void PixelFills::blendPixels (juce::PixelARGB* dest, const juce::PixelARGB* source, int width, juce::uint32 level, bool plain) noexcept
{
    blendRow (dest, (int) sizeof (PixelARGB), source, width, level, plain);
}

bool PixelFills::drawImageAt (const juce::Image::BitmapData& dest, const juce::Image& picture, juce::Point<int> position, int alpha)
{
    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB || ! drawableFormat (dest)
        || ! juce::Rectangle<int> (dest.width, dest.height).contains (picture.getBounds() + position))
        return false;

    // The renderer draws nothing at all at opacity 0.
    if (alpha <= 0)
        return true;

    // The renderer walks each row of the picture's rectangle as its first
    // pixel, blended at opacity + 1, then the run of the rest at the run's
    // level scaled by that (plainly from 0xfe on).
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);

    // The rows are read as arrays of packed pixels.
    if (src.pixelStride != (int) sizeof (PixelARGB))
        return false;

    const auto first = (juce::uint32) juce::jmin (255, alpha) + 1;
    const auto rest = (255 * first) >> 8;

    withPixelType (dest, [&] (auto* typeTag)
    {
        using DestPixel = std::remove_pointer_t<decltype (typeTag)>;

        for (int y = 0; y < src.height; ++y)
        {
            const auto* s = reinterpret_cast<const PixelARGB*> (src.getLinePointer (y));
            auto* d = pixelAt<DestPixel> (dest, position.x, position.y + y);
            blendRow (d, dest.pixelStride, s, 1, first, false);
            blendRow (juce::addBytesToPointer (d, dest.pixelStride), dest.pixelStride, s + 1, src.width - 1, rest, rest >= 0xfe);
        }
    });

    return true;
}
