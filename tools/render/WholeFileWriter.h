#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Writes a WAV or FLAC file block by block so that it appears whole or not
// at all: the audio goes to a hidden temporary file beside the destination,
// every write is checked, and commit() flushes it, checks that the file on
// disk holds everything that was written and reads back as the expected
// audio, syncs it to the disk and only then renames it into place. Any
// failure, or destruction before commit(), removes the temporary file.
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
    ~WholeFileWriter();

    WholeFileWriter (const WholeFileWriter&) = delete;
    WholeFileWriter& operator= (const WholeFileWriter&) = delete;

    // Throws std::runtime_error when the data cannot be written.
    void write (const juce::AudioBuffer<float>& buffer, int numFrames);

    // Throws std::runtime_error when the finished file is not complete or
    // cannot be moved into place; the destination is then left as it was.
    void commit();

    const juce::File& temporaryFile() const noexcept { return temporary; }

private:
    class CheckedStream;

    struct StreamRecord
    {
        bool failed = false;
        juce::int64 end = 0;
    };

    juce::File destination, temporary;
    double sampleRate;
    int numChannels, bitsPerSample;
    std::unique_ptr<juce::FileOutputStream> file;
    StreamRecord record;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 framesWritten = 0;
    bool committed = false;

    [[noreturn]] void fail (const juce::String& why);
    [[noreturn]] void failWriting();
};
