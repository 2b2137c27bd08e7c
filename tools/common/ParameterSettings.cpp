/*
 * Turns command-line text into parameter changes on a processor. ParameterSettings splits and
 * stores the ID=VALUE pairs; applyParameterSetting takes one ID and its text, looks the parameter
 * up with findParameter, checks the text and sets the value. Problems surface as a
 * CommandLineFailure: malformed settings and unknown editions carry exit code 2, while failures
 * against an actual processor keep the default of 1.
 */
#include "ParameterSettings.h"

#include <cmath>
#include <optional>

namespace
{
    std::optional<float> parseNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        // getFloatValue reads a leading number and ignores what follows, so text with other
        // characters, such as "12 dB", is turned away here instead of being read as 12.
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE") || ! trimmed.containsAnyOf ("0123456789"))
            return std::nullopt;
        const auto value = trimmed.getFloatValue();
        // Text like "1e99" passes the character test but is too large for a float.
        return std::isfinite (value) ? std::optional<float> (value) : std::nullopt;
    }
}

int editionIndexFor (const juce::String& name)
{
    // The -1 for Master is a valid result, not a sign of failure; an unknown name throws instead.
    static const std::pair<const char*, int> editions[] {
        { "Master", -1 }, { "Gorm", 0 }, { "Vessa", 1 }, { "Lumo", 2 }, { "Krisp", 3 }, { "Mireth", 4 }
    };

    for (const auto& [editionName, index] : editions)
        if (name == editionName)
            return index;

    throw CommandLineFailure { "unknown edition '" + name + "' (Mireth, Gorm, Vessa, Lumo, Krisp or Master)", 2 };
}

void ParameterSettings::add (const juce::String& setting)
{
    // Splitting at the first '=' lets the value contain more of them: "a=b=c" gives the ID "a" and
    // the value "b=c".
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = setting.fromFirstOccurrenceOf ("=", false, false).trim();

    if (! setting.containsChar ('=') || id.isEmpty() || value.isEmpty())
        throw CommandLineFailure { "--set takes ID=VALUE, not '" + setting + "'", 2 };

    settings.emplace_back (id, value);
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // A JUCE plug-in's VST3 wrapper publishes each parameter under the hash of
    // its ID (top bit cleared); its LV2 wrapper uses the ID as the last part of
    // a URI ("des:<plug-in URI>:<ID>").
    const auto vst3Id = juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);

    for (auto* parameter : processor.getParameters())
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        {
            const auto hostedId = hosted->getParameterID();

            // The separator is part of each suffix, so "gain" matches an ID ending in ":gain" but
            // not one ending in ":outgain".
            if (hostedId == id || hostedId == vst3Id || hostedId.endsWith ("#" + id)
                || hostedId.endsWith ("/" + id) || hostedId.endsWith (":" + id))
                return parameter;
        }
        else if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            if (withId->getParameterID() == id)
                return parameter;
        }
    }

    return nullptr;
}

void applyParameterSetting (juce::AudioProcessor& processor, const juce::String& id, const juce::String& text)
{
    auto* parameter = findParameter (processor, id);

    if (parameter == nullptr)
    {
        juce::StringArray names;
        for (auto* p : processor.getParameters())
            names.add ("\"" + p->getName (64) + "\"");
        throw CommandLineFailure { "'" + processor.getName() + "' has no parameter with ID '" + id
                                   + "' (its parameters are named " + names.joinIntoString (", ") + ")" };
    }

    // A VST3 host sees a switch as a parameter with two steps.
    if (parameter->isBoolean() || parameter->getNumSteps() == 2)
    {
        const auto lower = text.toLowerCase();
        const bool on = lower == "on" || lower == "true" || lower == "1";
        const bool off = lower == "off" || lower == "false" || lower == "0";

        if (! on && ! off)
            throw CommandLineFailure { "value '" + text + "' for '" + id + "' must be on or off" };

        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        return;
    }

    const auto value = parseNumber (text);
    if (! value)
        throw CommandLineFailure { "value '" + text + "' for '" + id + "' is not a number" };

    // The range is read from the texts the parameter shows at its normalised ends, 0 and 1. If
    // either carries a unit, as in "-60 dB", it does not parse and the range check below is
    // skipped.
    const auto low = parseNumber (parameter->getText (0.0f, 64));
    const auto high = parseNumber (parameter->getText (1.0f, 64));

    if (low && high && (*value < std::min (*low, *high) || *value > std::max (*low, *high)))
        throw CommandLineFailure { "value " + text + " for '" + id + "' is out of range (" + juce::String (*low)
                                   + " to " + juce::String (*high) + ")" };

    // getValueForText converts from the parameter's own units to the 0 to 1 scale that
    // setValueNotifyingHost expects.
    parameter->setValueNotifyingHost (parameter->getValueForText (text));
}
