// The row blend of packed ARGB pixels onto packed ARGB pixels in AVX2 lanes,
// eight pixels at a time, for processors that have AVX2: each lane does the
// integer arithmetic the SSE2 version does, so the pixels are the same.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace PixelBlendsAvx2
{
    // Whether it is used: the processor has AVX2 and the environment does
    // not force the plain versions of the vectorised code
    // (VELMAR_SIGNAL_CORE=plain, as for the signal core).
    bool available() noexcept;

    // Blends the whole groups of eight pixels at the start of a row of width
    // pixels from source onto dest, as PixelARGB::blend does pixel by pixel:
    // plainly, or at extraAlpha (up to 256). Returns how many pixels it
    // blended (a multiple of eight); the rest of the row is the caller's.
    int blendRow (juce::PixelARGB* dest, const juce::PixelARGB* source, int width, juce::uint32 extraAlpha,
                  bool plain) noexcept;
}
