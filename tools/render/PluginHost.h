#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// Loads a built plug-in the way a host does, through the framework's VST3 and
// LV2 hosting. Shared by the render tool and the tests that exercise the
// real plug-in module.
namespace PluginHost
{
    struct Loaded
    {
        // The format that made the instance, kept for making more of the
        // same plug-in (it outlives the instance: members go in reverse).
        std::shared_ptr<juce::AudioPluginFormat> format;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;     // why loading failed; empty on success
        juce::PluginDescription description;
    };

    // `pathOrEdition` is a .vst3 or .lv2 bundle path, or an edition name
    // ("Mireth", "Master", ...) looked up among the installed VST3 bundles.
    Loaded load (const juce::String& pathOrEdition, double sampleRate, int blockSize);

    // Another instance of a plug-in loaded before, without looking it up
    // again; `error` says why when it returns null. Call on the message thread.
    std::unique_ptr<juce::AudioPluginInstance> createAnother (const Loaded& loaded, double sampleRate, int blockSize,
                                                              juce::String& error);

    // The bundle path an edition name resolves to, or an empty string.
    juce::File findInstalledBundle (const juce::String& editionName);

    // The plug-in URI a built LV2 bundle declares in its manifest.
    juce::String readLv2Uri (const juce::File& bundle);

    // prepareToPlay, then wait until the plug-in's latency notice has reached
    // the host side (pumping the message thread meanwhile), for at most
    // `maxWaitMs` when none comes. Call on the message thread.
    void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int maxWaitMs = 2000);

    // Runs the message thread's pending messages for `milliseconds`, or
    // until `done` says so. Call on the message thread.
    void pumpMessages (int milliseconds, const std::function<bool()>& done = {});
}
