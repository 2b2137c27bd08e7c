#pragma once

#include "PluginHost.h"

#include <utility>
#include <vector>

// Prepared instances of one plug-in, for renders on any thread. The
// framework's VST3 hosting wants an instance created, set up, prepared and
// destroyed on the message thread (preparing it asserts as much); its audio
// may then run on any one thread at a time. So create() and the instances'
// deleter do their work on the message thread, waiting for it when called
// from another thread: the message thread must then be running its loop
// (see PluginHost::pumpMessages).
class PluginInstances
{
public:
    using Settings = std::vector<std::pair<juce::String, juce::String>>;

    // Loads the plug-in once, on the calling (message) thread; throws
    // CommandLineFailure when it cannot be loaded.
    PluginInstances (const juce::String& pathOrEdition, double sampleRate, int blockSize);
    ~PluginInstances();

    struct Deleter
    {
        void operator() (juce::AudioPluginInstance*) const;
    };
    using Instance = std::unique_ptr<juce::AudioPluginInstance, Deleter>;

    // A fresh instance for `numChannels` channels (1 or 2), with `settings`
    // applied in order as a host would, in non-real-time mode and prepared.
    // Throws CommandLineFailure when the plug-in refuses the channels or a
    // setting, or cannot be instantiated.
    Instance create (double sampleRate, int blockSize, int numChannels, const Settings& settings);

    // The instance loaded first, never prepared or run: for asking about the
    // plug-in's name and parameters. Message thread only.
    juce::AudioPluginInstance& probe() noexcept { return *loaded.instance; }

    // "Varno Tesselan Velmar Master (VST3)"
    juce::String describe() const;

private:
    PluginHost::Loaded loaded;
};
