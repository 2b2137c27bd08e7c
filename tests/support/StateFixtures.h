#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <map>

// States saved by earlier builds, kept under tests/states as fixtures that
// every later build must restore to exactly the values recorded beside them.
// A fixture is never rewritten: with VELMAR_ADD_STATE_FIXTURES=1 in the
// environment, the tests save the fixtures that are missing (a new edition or
// format) from the current build and leave every existing one as it is.
namespace statefixtures
{
    struct Edition
    {
        const char* name;
        int index;
    };

    inline constexpr Edition editions[] = {
        { "Master", -1 }, { "Gorm", 0 }, { "Vessa", 1 }, { "Lumo", 2 }, { "Krisp", 3 }, { "Mireth", 4 },
    };

    inline constexpr const char* variants[] = { "default", "moved" };

    // The normalised value the "moved" fixtures give the parameter at this
    // host index: spread over the range, different from every default.
    inline float movedValue (int parameterIndex)
    {
        return (float) std::fmod (0.137 + 0.29 * parameterIndex, 1.0);
    }

    // A value far from the moved one, set before a restore so that the
    // restore has something to change.
    inline float otherValue (int parameterIndex)
    {
        return std::fmod (movedValue (parameterIndex) + 0.5f, 1.0f);
    }

    inline bool addingMissing()
    {
        return juce::SystemStats::getEnvironmentVariable ("VELMAR_ADD_STATE_FIXTURES", {}) == "1";
    }

    inline juce::File folder (const juce::String& format)
    {
        return juce::File (VELMAR_STATE_FIXTURES).getChildFile (format);
    }

    using Values = std::map<juce::String, double>;

    struct Fixture
    {
        juce::MemoryBlock state;
        Values values;
    };

    inline juce::File stateFile (const juce::String& format, const juce::String& name)   { return folder (format).getChildFile (name + ".state"); }
    inline juce::File valuesFile (const juce::String& format, const juce::String& name)  { return folder (format).getChildFile (name + ".values"); }

    // Reads a fixture; false when either file is missing.
    inline bool read (const juce::String& format, const juce::String& name, Fixture& fixture)
    {
        const auto values = valuesFile (format, name);

        if (! stateFile (format, name).loadFileAsData (fixture.state) || ! values.existsAsFile())
            return false;

        juce::StringArray lines;
        values.readLines (lines);

        for (const auto& line : lines)
            if (line.containsChar ('='))
                fixture.values[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();

        return true;
    }

    // Writes a missing fixture; never replaces one.
    inline bool add (const juce::String& format, const juce::String& name, const Fixture& fixture)
    {
        const auto state = stateFile (format, name);
        const auto values = valuesFile (format, name);

        if (state.exists() || values.exists() || ! folder (format).createDirectory())
            return false;

        juce::String text;
        for (const auto& [id, value] : fixture.values)
        {
            char number[32];
            std::snprintf (number, sizeof (number), "%.9g", value);   // enough digits to give back the same float
            text << id << "=" << number << "\n";
        }

        return state.replaceWithData (fixture.state.getData(), fixture.state.getSize()) && values.replaceWithText (text);
    }
}
