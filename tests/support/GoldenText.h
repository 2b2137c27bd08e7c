#pragma once

#include <juce_core/juce_core.h>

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
