// How the framework's pixel types lie in memory on this build: whether both
// keep their channels as blue, green, red (and alpha) at rising addresses,
// so that packed rows can be read and written as words and vector lanes in
// that order.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace PixelLayout
{
   #if JUCE_LITTLE_ENDIAN
    constexpr bool littleEndian = true;
   #else
    constexpr bool littleEndian = false;
   #endif

    constexpr bool bytesInMemoryOrder = juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1
                                        && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexA == 3
                                        && juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1
                                        && juce::PixelRGB::indexR == 2 && littleEndian;
}
