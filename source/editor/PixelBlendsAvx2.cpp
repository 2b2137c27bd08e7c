#include "PixelBlendsAvx2.h"

#include "PixelLayout.h"
#include "VectorPaths.h"

#if VELMAR_AVX2_PATHS
 #include <immintrin.h>
#endif

namespace
{
   #if VELMAR_AVX2_PATHS
    // Each 128-bit half holds four pixels; unpacking and packing work within
    // the halves, so the pixels come back in their order. A channel c of a
    // source pixel s over a destination pixel d:
    // min (255, s + ((d * (256 - sa)) >> 8)), with s first scaled to
    // (s * extraAlpha) >> 8 unless plain. A group of clear source pixels
    // would leave the destination as it is and is skipped.
    __attribute__ ((target ("avx2"))) int blendRowAvx2 (juce::PixelARGB* dest, const juce::PixelARGB* source, int width,
                                                        juce::uint32 extraAlpha, bool plain) noexcept
    {
        const auto zero = _mm256_setzero_si256();
        const auto scale = _mm256_set1_epi16 ((short) extraAlpha);
        const auto full = _mm256_set1_epi16 (256);
        int i = 0;

        for (; i + 7 < width; i += 8)
        {
            const auto eight = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + i));

            if (_mm256_testz_si256 (eight, eight))
                continue;

            auto low = _mm256_unpacklo_epi8 (eight, zero), high = _mm256_unpackhi_epi8 (eight, zero);

            if (! plain)
            {
                low = _mm256_srli_epi16 (_mm256_mullo_epi16 (low, scale), 8);
                high = _mm256_srli_epi16 (_mm256_mullo_epi16 (high, scale), 8);
            }

            auto* at = reinterpret_cast<__m256i*> (dest + i);
            const auto under = _mm256_loadu_si256 (at);
            const auto lowAlphas = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (low, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
            const auto highAlphas = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (high, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
            low = _mm256_add_epi16 (low, _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (under, zero), _mm256_sub_epi16 (full, lowAlphas)), 8));
            high = _mm256_add_epi16 (high, _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (under, zero), _mm256_sub_epi16 (full, highAlphas)), 8));
            _mm256_storeu_si256 (at, _mm256_packus_epi16 (low, high));
        }

        return i;
    }

    // Each half of the register takes twelve bytes (four RGB pixels) from a
    // 16-byte load, and a byte shuffle spreads them into four words, to
    // which the alpha byte is added. The second load reaches four bytes past
    // the group.
    __attribute__ ((target ("avx2"))) int copyOpaqueRowAvx2 (juce::PixelARGB* dest, const juce::PixelRGB* source, int width) noexcept
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (source);
        const auto spread = _mm256_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                              0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const auto alpha = _mm256_set1_epi32 ((int) 0xff000000);
        int i = 0;

        for (; 3 * (width - i) >= 28; i += 8)
        {
            const auto low = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + 3 * i));
            const auto high = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + 3 * i + 12));
            const auto both = _mm256_inserti128_si256 (_mm256_castsi128_si256 (low), high, 1);
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dest + i), _mm256_or_si256 (_mm256_shuffle_epi8 (both, spread), alpha));
        }

        return i;
    }
   #endif

}

bool PixelBlendsAvx2::available() noexcept
{
   #if VELMAR_AVX2_PATHS
    static const bool use = PixelLayout::bytesInMemoryOrder && vectorPaths::useAvx2();
    return use;
   #else
    return false;
   #endif
}

int PixelBlendsAvx2::blendRow (juce::PixelARGB* dest, const juce::PixelARGB* source, int width, juce::uint32 extraAlpha,
                               bool plain) noexcept
{
   #if VELMAR_AVX2_PATHS
    if (available())
        return blendRowAvx2 (dest, source, width, extraAlpha, plain);
   #else
    juce::ignoreUnused (dest, source, width, extraAlpha, plain);
   #endif

    return 0;
}

int PixelBlendsAvx2::copyOpaqueRow (juce::PixelARGB* dest, const juce::PixelRGB* source, int width) noexcept
{
   #if VELMAR_AVX2_PATHS
    if (available())
        return copyOpaqueRowAvx2 (dest, source, width);
   #else
    juce::ignoreUnused (dest, source, width);
   #endif

    return 0;
}
