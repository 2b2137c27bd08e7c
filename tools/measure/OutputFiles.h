#pragma once

#include "Measurements.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Everything the measuring tool writes or reads: CSV tables and 32-bit
// float WAV files. Audio stays in float from end to end, so samples beyond
// full scale are kept as they are, never clipped by an integer format.
// Files are written beside their destination and moved into place only when
// complete.

// Throws CommandLineFailure (exit code 2) when the file cannot be written:
// its folder is missing or read-only, or the path is a folder.
void checkWritable (const juce::File& file);

void writeCsv (const juce::File& file, const Table& table);

// Writes the channels as a 32-bit float WAV file.
void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

// Reads a WAV or FLAC file into float samples; a float WAV comes back bit for bit.
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate);
