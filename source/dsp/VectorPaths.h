#pragma once

// Which version of the vectorised signal code runs: the AVX2 one where the
// processor has AVX2, else the plain x86-64 one. Both compute the same values.
//
// The AVX2 versions are built (as functions with the avx2 target attribute,
// next to the plain ones) on x86-64 with GCC or Clang, on Linux and Windows
// alike, unless VELMAR_PORTABLE_ONLY asks for the plain ones alone.
#if defined (__GNUC__) && defined (__x86_64__) && ! defined (VELMAR_PORTABLE_ONLY)
 #define VELMAR_AVX2_PATHS 1
#else
 #define VELMAR_AVX2_PATHS 0
#endif

namespace vectorPaths
{
    // Whether this processor has AVX2 (and the AVX2 versions are built).
    bool processorHasAvx2() noexcept;

    // Whether the environment variable VELMAR_SIGNAL_CORE reads "plain" when
    // first asked: the plain versions are then used on any processor, so that
    // they can be tested (and measured) on a machine with AVX2.
    bool plainForced() noexcept;

    // The AVX2 versions are used where the processor has them and the plain
    // ones are not forced.
    inline bool useAvx2() noexcept   { return processorHasAvx2() && ! plainForced(); }
}
