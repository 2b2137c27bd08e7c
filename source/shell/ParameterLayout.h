#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The parameters of one edition, in the order the host lists them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int editionIndex);

// "Torvane" for the full chain, "VT" + section name for a single section.
juce::String stateTypeFor (int editionIndex);

// The name the processor reports to the host.
juce::String pluginNameFor (int editionIndex);
