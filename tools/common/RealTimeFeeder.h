#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

// Feeds a prepared processor in real time on a thread of its own, looping a
// programme in blocks of blockSize samples, with a play head that reports a
// steady tempo and the position reached. Stands in for a host's audio thread
// where an editor is shown with music playing.
class RealTimeFeeder
{
public:
    RealTimeFeeder (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& programme,
                    double sampleRate, double tempo, int blockSize, double startMs);
    ~RealTimeFeeder();

    // The CPU time (user and system) the feeding thread has used, in seconds.
    double threadCpuSeconds() const;

private:
    // Read and written by the feeding thread only.
    struct SteadyPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;

        double tempo = 120.0, sampleRate = 48000.0;
        juce::int64 samplePosition = 0;
    };

    void run();

    juce::AudioProcessor& processor;
    const juce::AudioBuffer<float>& source;
    const double rate, start;
    juce::AudioBuffer<float> buffer;
    SteadyPlayHead playHead;
    std::atomic<bool> running { true };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (RealTimeFeeder)
};
