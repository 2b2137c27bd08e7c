#pragma once

#include "AudioInput.h"
#include "SignalMeter.h"
#include "WholeFileWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// One run of an input through a prepared plug-in instance (or through none),
// block by block, measuring input and output on the way and writing the
// output when a writer is given. The file runs through, then the latency's
// worth of silence; the first `latency` output frames are dropped, so that
// the output lines up with the input. A 16-bit output is rounded to its grid
// here (SixteenBitRounding), after it is measured.
struct RenderPass
{
    struct Result
    {
        std::unique_ptr<SignalMeter> input, output;
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::int64 inputFrames = 0, outputFrames = 0;
        juce::String headerNote;        // the input's header mismatch, if any
        juce::String clippingWarning;   // samples clipped by an integer format, if any
    };

    int blockSize = 512;
    int bits = 24;
    bool dither = true;

    // Throws std::runtime_error when the plug-in puts out a sample that is
    // not a finite number, the input has no audio at all, or writing fails.
    // `progress`, when given, hears the input frames read so far.
    Result run (AudioInput& input, juce::AudioProcessor* plugin, int latency, WholeFileWriter* output,
                const std::function<void (juce::int64)>& progress = {}) const;
};
