#pragma once

#include "ParameterSettings.h"

#include <optional>

// The render tool's command line.
struct RenderOptions
{
    juce::String plugin = "Mireth";
    ParameterSettings settings;
    juce::StringArray inputs;           // empty: the demo groove
    juce::String output, outputFolder;  // one of them
    int blockSize = 512;
    int bits = 24;
    bool dither = true;                 // for a 16-bit output
    std::optional<double> targetLufs;

    // Several files into a folder rather than one file.
    bool isAlbum() const noexcept { return outputFolder.isNotEmpty(); }

    // Throws CommandLineFailure: exit code 0 and no message for --help,
    // exit code 2 and a one-line message for anything malformed.
    static RenderOptions parse (const juce::StringArray& args);

    static const char* const usage;
};

// The rates the plug-in's filters, oversampler and limiter are designed for.
constexpr double lowestRenderRate = 8000.0, highestRenderRate = 384000.0;
