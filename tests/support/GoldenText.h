#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

// Stored renderings kept as text files next to the tests. With the
// environment variable VELMAR_UPDATE_GOLDEN set, a test writes its text
// instead of comparing it.
inline bool updatingGolden()
{
    return std::getenv ("VELMAR_UPDATE_GOLDEN") != nullptr;
}

// A 64-bit FNV-1a hash over runs of bytes, added in order: a stored
// rendering's whole content in one line of its text.
struct Fnv1a
{
    std::uint64_t hash = 1469598103934665603ull;

    void add (const void* data, size_t numBytes) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (size_t i = 0; i < numBytes; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
};

// Where two texts first differ: the line number (from 1) and both lines;
// line 0 when the texts are equal, and an empty line on the side that ended first.
struct LineDifference
{
    int line = 0;
    std::string expected, actual;
};

inline LineDifference firstDifferentLine (const std::string& expected, const std::string& actual)
{
    std::istringstream e (expected), a (actual);
    LineDifference d;

    for (int line = 1;; ++line)
    {
        d.expected.clear();
        d.actual.clear();
        const bool moreExpected = (bool) std::getline (e, d.expected);
        const bool moreActual = (bool) std::getline (a, d.actual);

        if (! moreExpected && ! moreActual)
            return {};

        if (moreExpected != moreActual || d.expected != d.actual)
        {
            d.line = line;
            return d;
        }
    }
}
