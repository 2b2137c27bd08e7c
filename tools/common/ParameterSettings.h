#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// The command-line tools' shared handling of errors and of "--set ID=VALUE".

// What a tool prints as its one line (or, with an empty message, its usage)
// before it exits with exitCode.
struct CommandLineFailure
{
    juce::String message;
    int exitCode = 1;
};

// The edition index for an edition's name (Master, Gorm, Vessa, Lumo, Krisp,
// Mireth); throws CommandLineFailure (exit code 2) for any other name.
int editionIndexFor (const juce::String& name);

// Parameter settings as given on the command line, in order.
class ParameterSettings
{
public:
    // Takes one "ID=VALUE"; throws CommandLineFailure (exit code 2) when malformed.
    void add (const juce::String& setting);

    const std::vector<std::pair<juce::String, juce::String>>& list() const noexcept { return settings; }

private:
    std::vector<std::pair<juce::String, juce::String>> settings;
};

// A parameter by its ID, whether the processor is the plug-in itself or a
// hosted VST3 or LV2 instance of it; null when there is none.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

// Sets one parameter from text in its own units ("0.8", "-3", "on"), as a
// host would; refuses unknown IDs, values that are not numbers and values
// outside the parameter's range with a CommandLineFailure.
void applyParameterSetting (juce::AudioProcessor& processor, const juce::String& id, const juce::String& text);
