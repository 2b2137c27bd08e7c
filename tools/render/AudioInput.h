#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The audio to render, handed out block by block so that memory stays the
// same whatever the length: a WAV or FLAC file streamed from disk, or the
// built-in demo groove.
//
// A file's header states its length; the data can end before that (a
// truncated copy, or a header that lies). Reading stops where the data really
// ends (in a WAV file after the last whole frame, in a FLAC file after the
// last block that decodes whole), and `headerMismatch` then says so.
class AudioInput
{
public:
    // Throws std::runtime_error with a one-line reason when the file cannot
    // be opened as mono or stereo WAV or FLAC audio.
    static std::unique_ptr<AudioInput> openFile (const juce::File& file);
    static std::unique_ptr<AudioInput> demo (double sampleRate, double seconds);

    virtual ~AudioInput() = default;

    double sampleRate() const noexcept { return rate; }
    int numChannels() const noexcept { return channels; }
    // The length the source states, in frames.
    juce::int64 declaredLength() const noexcept { return declared; }
    // Frames handed out so far.
    juce::int64 framesRead() const noexcept { return position; }

    // Fills the start of `destination` (which has numChannels() channels)
    // with up to `maxFrames` frames and returns how many it filled: fewer
    // only at the end of the audio, 0 after it.
    int read (juce::AudioBuffer<float>& destination, int maxFrames);

    // After the end: a one-line note when the data ended before the length
    // the header states, otherwise empty.
    juce::String headerMismatch() const;

protected:
    AudioInput (double sampleRate, int numChannels, juce::int64 declaredLength)
        : rate (sampleRate), channels (numChannels), declared (declaredLength) {}

    // Reads `frames` frames at `position`; returns how many were really there.
    virtual int readFrames (juce::AudioBuffer<float>& destination, juce::int64 start, int frames) = 0;

    juce::String name;

private:
    double rate;
    int channels;
    juce::int64 declared;
    juce::int64 position = 0;
    bool ended = false;
};
