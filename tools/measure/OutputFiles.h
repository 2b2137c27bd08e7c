#pragma once

#include "Measurements.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Everything the measuring tool writes or reads: CSV tables and 32-bit
// float WAV files. Audio stays in float from end to end, so samples beyond
// full scale are kept as they are, never clipped by an integer format.
// Files are written whole or not at all (WholeFileOutput): a failure, a full
// disk or an interruption leaves nothing behind.

// Throws CommandLineFailure (exit code 2) when the file cannot be written:
// its folder is missing or read-only, or the path is a folder.
void checkWritable (const juce::File& file);

// Writes the table as CSV and, when `audioFile` is given, the audio as a
// 32-bit float WAV file. Both are complete on the disk before either moves
// into place, so a failure of one leaves neither. Throws CommandLineFailure
// as checkWritable() does, or std::runtime_error when writing fails.
void writeResults (const juce::File& csvFile, const Table& table,
                   const juce::File& audioFile, const juce::AudioBuffer<float>& audio, double sampleRate);

// Writes the channels as a 32-bit float WAV file.
void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

// Reads a WAV or FLAC file into float samples; a float WAV comes back bit for bit.
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate);
