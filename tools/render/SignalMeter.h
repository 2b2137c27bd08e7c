#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Measures a signal as it streams past, block by block: sample peak and RMS
// over all channels, and the EBU R128 / ITU-R BS.1770 figures (integrated
// loudness, loudness range and true peak) through libebur128. The loudness
// meter keeps one value per 100 ms of audio for the exact gated figures:
// about 1 MB per hour, a small fraction of the audio itself.
class SignalMeter
{
public:
    // Throws std::runtime_error when the loudness meter cannot be set up for
    // this channel count and rate.
    SignalMeter (int numChannels, double sampleRate);
    ~SignalMeter();

    SignalMeter (const SignalMeter&) = delete;
    SignalMeter& operator= (const SignalMeter&) = delete;

    // Adds `length` frames of `buffer`, starting at frame `start`.
    void add (const juce::AudioBuffer<float>& buffer, int start, int length);

    float samplePeak() const noexcept { return peak; }
    double rms() const noexcept;

    // Integrated loudness in LUFS; minus infinity when every block lies
    // below the -70 LUFS absolute gate.
    double integratedLoudness() const;
    // Loudness range in LU (0 for material shorter than a few seconds).
    double loudnessRange() const;
    // The largest true peak over all channels, as a linear value.
    double truePeak() const;
    // The same in dB true peak (minus infinity for silence).
    double truePeakDb() const;

    // "peak -0.50 dBFS (0.9441), RMS -12.30 dBFS (0.2427)"
    juce::String describeLevel() const;
    // "-14.1 LUFS integrated, 5.2 LU range, -0.3 dBTP true peak"
    juce::String describeLoudness() const;

private:
    struct Loudness;

    int numChannels;
    std::unique_ptr<Loudness> loudness;
    juce::HeapBlock<float> interleaved;
    int interleavedCapacity = 0;
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 count = 0;
};
