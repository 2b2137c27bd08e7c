/*
 * Measures audio in two ways at once: its own running peak and sum of squares, and a libebur128
 * state fed with the same samples. Each add() updates both, and the getters work out their figures
 * from what has been added so far, so they can be asked at any point. The describe methods turn
 * those linear or LUFS values into text.
 */
#include "SignalMeter.h"

#include <ebur128.h>

#include <cmath>
#include <stdexcept>

namespace
{
    // Silence has no finite level, so a value that is not finite is printed as "-inf" with its
    // unit.
    juce::String decibels (double value, const char* unit, int decimals)
    {
        return std::isfinite (value) ? juce::String (value, decimals) + " " + unit : juce::String ("-inf ") + unit;
    }

    double toDecibels (double gain)
    {
        return gain > 0.0 ? 20.0 * std::log10 (gain) : -HUGE_VAL;
    }
}

// Defined here so that the header needs no libebur128 types. The null test in the destructor
// matters when ebur128_init() fails: the constructor then throws, and this object is destroyed
// without a state.
struct SignalMeter::Loudness
{
    ebur128_state* state = nullptr;

    ~Loudness()
    {
        if (state != nullptr)
            ebur128_destroy (&state);
    }
};

SignalMeter::SignalMeter (int channels, double sampleRate)
    : numChannels (channels)
{
    // Written as a negated >= so that a NaN rate is refused too.
    if (channels < 1 || ! (sampleRate >= 1.0) || sampleRate > 4.0e9)
        throw std::runtime_error ("cannot measure loudness of " + std::to_string (channels) + " channels at "
                                  + std::to_string (sampleRate) + " Hz");

    loudness = std::make_unique<Loudness>();
    loudness->state = ebur128_init ((unsigned int) channels, (unsigned long) std::lround (sampleRate),
                                    EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);

    if (loudness->state == nullptr)
        throw std::runtime_error ("the loudness meter could not be set up");
}

// Must stay in this file: unique_ptr can delete a Loudness only where the type is complete.
SignalMeter::~SignalMeter() = default;

void SignalMeter::add (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    jassert (buffer.getNumChannels() == numChannels);

    if (length <= 0)
        return;

    // The capacity counts frames, not samples, and only grows. The old contents may be lost,
    // because the loop below fills every slot the meter reads.
    if (length > interleavedCapacity)
    {
        interleaved.malloc ((size_t) length * (size_t) numChannels);
        interleavedCapacity = length;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = buffer.getReadPointer (ch, start);

        for (int i = 0; i < length; ++i)
        {
            // Channels are separate in the buffer but interleaved for libebur128: in stereo, frame
            // 3 of channel 1 goes to index 3 * 2 + 1 = 7.
            peak = std::max (peak, std::abs (samples[i]));
            sumOfSquares += (double) samples[i] * samples[i];
            interleaved[(size_t) i * (size_t) numChannels + (size_t) ch] = samples[i];
        }
    }

    // Counts samples over all channels, to match sumOfSquares: 512 stereo frames add 1024.
    count += (juce::int64) length * numChannels;

    if (ebur128_add_frames_float (loudness->state, interleaved, (size_t) length) != EBUR128_SUCCESS)
        throw std::runtime_error ("the loudness meter failed");
}

double SignalMeter::rms() const noexcept
{
    // Nothing added yet gives 0 rather than a division by zero.
    return count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
}

double SignalMeter::integratedLoudness() const
{
    double lufs = -HUGE_VAL;
    ebur128_loudness_global (loudness->state, &lufs);
    return lufs;
}

double SignalMeter::loudnessRange() const
{
    double range = 0.0;
    ebur128_loudness_range (loudness->state, &range);
    return range;
}

double SignalMeter::truePeak() const
{
    // A channel whose query fails is left out; with no signal the result stays 0, which
    // truePeakDb() turns into minus infinity.
    double largest = 0.0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (loudness->state, (unsigned int) ch, &channelPeak) == EBUR128_SUCCESS)
            largest = std::max (largest, channelPeak);
    }

    return largest;
}

double SignalMeter::truePeakDb() const
{
    return toDecibels (truePeak());
}

juce::String SignalMeter::describeLevel() const
{
    // Shows decibels and the linear value together: 0.5 becomes "-6.02 dBFS (0.5000)".
    const auto level = [] (double x)
    {
        return decibels (toDecibels (x), "dBFS", 2) + " (" + juce::String (x, 4) + ")";
    };
    return "peak " + level (peak) + ", RMS " + level (rms());
}

juce::String SignalMeter::describeLoudness() const
{
    return decibels (integratedLoudness(), "LUFS", 1) + " integrated, "
           + juce::String (loudnessRange(), 1) + " LU range, "
           + decibels (truePeakDb(), "dBTP", 1) + " true peak";
}
