#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

// Saved states made to hurt a state reader, shared by the tests and the
// benchmark of restoring state.
namespace hostile
{
    // The framework's binary block around a text, as a state is saved.
    inline juce::MemoryBlock binary (const std::string& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return block;
    }

    inline std::string repeated (const std::string& part, int count)
    {
        std::string result;
        result.reserve (part.size() * (size_t) count);
        for (int i = 0; i < count; ++i)
            result += part;
        return result;
    }

    // States that crashed or stalled the framework's XML reader or an
    // earlier repair pass, each named for what it is.
    inline std::vector<std::pair<const char*, std::string>> hostileStates()
    {
        std::string attributes = "<Torvane>";
        for (int i = 0; i < 80000; ++i)
            attributes += "<PARAM a" + std::to_string (i) + "=\"1\"/>";

        std::string manyAttributes = "<Torvane><PARAM";
        for (int i = 0; i < 80000; ++i)
            manyAttributes += " a" + std::to_string (i) + "=\"1\"";
        manyAttributes += "/></Torvane>";

        return {
            { "entity that refers to itself",
              "<?xml version=\"1.0\"?><!DOCTYPE Torvane [<!ENTITY a \"&a;&a;\">]><Torvane><PARAM id=\"in\" value=\"&a;\"/></Torvane>" },
            { "200,000 nested elements", repeated ("<a>", 200000) + repeated ("</a>", 200000) },
            { "20,000 nested elements", "<Torvane>" + repeated ("<a>", 20000) + repeated ("</a>", 20000) + "</Torvane>" },
            { "80,000 attributes on one element", manyAttributes },
            { "80,000 elements", attributes + "</Torvane>" },
        };
    }
}
