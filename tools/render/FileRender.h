#pragma once

#include "PluginInstances.h"
#include "RenderPass.h"

#include <optional>

// One file's render as the command line asks for it: once, with the
// settings given; or, with a loudness target, as often as the search for the
// input gain needs (LoudnessSearch), each time through a fresh instance of
// the plug-in and into a temporary file, keeping the render that lands.
// Safe to call on several threads at once, each with its own file.
namespace FileRender
{
    // What every file of a run shares.
    struct Request
    {
        PluginInstances* plugin = nullptr;      // null: the audio passes through unchanged
        PluginInstances::Settings settings;     // the user's, in order
        RenderPass pass;

        std::optional<double> targetLufs;
        double ceilingDb = -1.0;                // with a target: the true-peak ceiling
        double lowestGainDb = -24.0, highestGainDb = 24.0;   // the input gain's range

        // Prepares a request: checks that a target has a plug-in with an
        // input gain and a true-peak ceiling (the full edition), reads the
        // gain's range and the ceiling, and adds the settings a target
        // implies. Throws CommandLineFailure. Message thread.
        static Request make (PluginInstances* plugin, const PluginInstances::Settings& settings, const RenderPass& pass,
                             std::optional<double> targetLufs);
    };

    struct Job
    {
        juce::String input;                     // empty: the demo groove
        juce::File destination;
    };

    struct Outcome
    {
        juce::String name;                      // the input's file name
        juce::File destination;
        std::optional<double> inputGainDb;      // the "in" parameter as rendered, if the plug-in has one
        int latency = 0;
        int renders = 0;
        RenderPass::Result figures;
        std::unique_ptr<WholeFileWriter> output;   // finished; moveIntoPlace() publishes it
        bool meetsTarget = false;
    };

    // Opens the job's input: throws CommandLineFailure when it does not
    // exist, or its rate is outside what the plug-in renders properly.
    std::unique_ptr<AudioInput> openInput (const juce::String& path);

    // Renders the job; throws CommandLineFailure or std::runtime_error with
    // a one-line reason, and then leaves nothing behind.
    Outcome render (const Request& request, const Job& job,
                    const std::function<void (juce::int64)>& progress = {});

    // "+3.412 dB"
    juce::String describeGain (double gainDb);

    // A target is met when the loudness lies within 0.1 LU of it and the
    // true peak at or under the ceiling.
    constexpr double targetTolerance = 0.1;
    // What the search aims for, leaving room for the output format's rounding.
    constexpr double searchTolerance = 0.05;
}
