// Rows of pixels in AVX2 lanes, eight pixels at a time, for processors that
// have AVX2: the blend of packed ARGB pixels onto packed ARGB pixels (each
// lane doing the integer arithmetic the SSE2 version does, so the pixels are
// the same), and the copy of packed RGB pixels to opaque ARGB ones.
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

    // Sets the ARGB pixels at the start of a row of width pixels from packed
    // RGB ones with alpha 0xff, as PixelARGB::blend (PixelRGB) does, in
    // groups of eight while the source row holds six bytes past a group.
    // Returns how many pixels it set (a multiple of eight).
    int copyOpaqueRow (juce::PixelARGB* dest, const juce::PixelRGB* source, int width) noexcept;
}
