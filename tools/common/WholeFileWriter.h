#pragma once

#include "WholeFileOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Writes a WAV or FLAC file block by block so that it appears whole or not
// at all: a WholeFileOutput whose finished file must also read back as the
// audio written (length, channels and rate) before it moves into place.
class WholeFileWriter
{
public:
    // Throws std::runtime_error with a one-line reason when the destination
    // is not a .wav or .flac file, its folder does not exist or the format
    // cannot hold this audio.
    static void checkDestination (const juce::File& destination, int bitsPerSample);

    // Throws std::runtime_error as checkDestination() does, or when the
    // temporary file cannot be created.
    WholeFileWriter (const juce::File& destination, double sampleRate, int numChannels, int bitsPerSample);

    // Throws std::runtime_error when the data cannot be written.
    void write (const juce::AudioBuffer<float>& buffer, int numFrames);

    // Throws std::runtime_error when the finished file is not complete or
    // cannot be moved into place; the destination is then left as it was.
    void commit();

    // The two steps of commit(), as WholeFileOutput has them.
    void finish();
    void moveIntoPlace() { output.moveIntoPlace(); }

    const juce::File& temporaryFile() const noexcept { return output.temporaryFile(); }

private:
    double sampleRate;
    int numChannels;
    WholeFileOutput output;
    std::unique_ptr<juce::AudioFormatWriter> writer;   // writes into `output`, so it goes first
    juce::int64 framesWritten = 0;

    [[noreturn]] void fail (const juce::String& why);
};
