#include "SixteenBitRounding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    constexpr double step = 1.0 / 32768.0;

    // Writes the buffer as a 16-bit file through the framework's writer for
    // the format and reads back the integer each sample became.
    std::vector<std::vector<int>> writtenSteps (juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer)
    {
        juce::MemoryBlock bytes;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0,
                                                                                      (unsigned int) buffer.getNumChannels(), 16, {}, 0));
            EXPECT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }

        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        EXPECT_NE (reader, nullptr);
        juce::AudioBuffer<float> back (buffer.getNumChannels(), buffer.getNumSamples());
        reader->read (&back, 0, buffer.getNumSamples(), 0, true, true);

        std::vector<std::vector<int>> steps ((size_t) buffer.getNumChannels());
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                steps[(size_t) ch].push_back ((int) std::lround (back.getSample (ch, i) * 32768.0));
        return steps;
    }

    juce::AudioBuffer<float> constant (int channels, int frames, double value)
    {
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), (float) value, frames);
        return buffer;
    }
}

// Without dither every value lands on the nearest step, in the file the
// framework's WAV and FLAC writers make, including values above half scale
// (which the writers' own conversion takes a step down) and beyond full
// scale (clamped).
TEST (SixteenBitRounding, PlainRoundingLandsOnTheNearestStepInTheFile)
{
    const struct { double value; int expected; } cases[] {
        { 0.0, 0 }, { 0.3 * step, 0 }, { 0.7 * step, 1 }, { -0.3 * step, 0 }, { -0.7 * step, -1 },
        { 100.49 * step, 100 }, { -100.51 * step, -101 }, { 0.75, 24576 }, { 30000.2 * step, 30000 },
        { 32766.6 * step, 32767 }, { 1.0, 32767 }, { 1.5, 32767 }, { -1.0, -32768 }, { -1.5, -32768 },
    };

    juce::AudioBuffer<float> buffer (1, (int) std::size (cases));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, (float) cases[i].value);

    SixteenBitRounding rounding (false);
    rounding.process (buffer, buffer.getNumSamples());

    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    for (juce::AudioFormat* format : { (juce::AudioFormat*) &wav, (juce::AudioFormat*) &flac })
    {
        const auto steps = writtenSteps (*format, buffer);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            EXPECT_EQ (steps[0][(size_t) i], cases[i].expected) << format->getFormatName() << ", value " << cases[i].value;
            EXPECT_EQ (SixteenBitRounding::plainStep ((float) cases[i].value), cases[i].expected);
        }
    }
}

// TPDF dither of one step either side: the written steps lie within one of
// the plain rounding, their mean is the value itself (no bias), and the
// error's power is a quarter step squared whatever the value (a twelfth for
// the rounding plus a sixth for the dither).
TEST (SixteenBitRounding, DitherIsTriangularAndUnbiased)
{
    for (const double fraction : { 0.0, 0.25, 0.5, 0.9 })
    {
        SCOPED_TRACE (fraction);
        const double value = (1000.0 + fraction) * step;
        auto buffer = constant (2, 200000, value);
        SixteenBitRounding rounding (true);
        rounding.process (buffer, buffer.getNumSamples());

        juce::WavAudioFormat wav;
        const auto steps = writtenSteps (wav, buffer);
        double sum = 0.0, sumOfSquares = 0.0;
        int differing = 0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const int k = steps[0][(size_t) i];
            ASSERT_LE (std::abs (k - SixteenBitRounding::plainStep ((float) value)), 1) << "sample " << i;
            const double error = k - (1000.0 + fraction);
            sum += error;
            sumOfSquares += error * error;
            differing += steps[0][(size_t) i] != steps[1][(size_t) i] ? 1 : 0;
        }

        const double n = buffer.getNumSamples();
        EXPECT_NEAR (sum / n, 0.0, 0.01);
        EXPECT_NEAR (sumOfSquares / n, 0.25, 0.01);
        EXPECT_GT (differing, (int) (0.3 * n)) << "the channels have their own noise";
    }
}

// The same noise on every run and for every block size, so that a render
// can be compared with another.
TEST (SixteenBitRounding, DitherIsTheSameForAnyBlockSize)
{
    auto whole = constant (2, 5000, 0.1);
    auto inBlocks = whole;
    SixteenBitRounding once (true), piecewise (true);
    once.process (whole, whole.getNumSamples());

    for (int start = 0; start < inBlocks.getNumSamples(); start += 7)
    {
        juce::AudioBuffer<float> view (inBlocks.getArrayOfWritePointers(), 2, start, std::min (7, inBlocks.getNumSamples() - start));
        piecewise.process (view, view.getNumSamples());
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ (whole.getSample (ch, i), inBlocks.getSample (ch, i)) << "channel " << ch << ", sample " << i;

    // And it is noise: not every sample rounds the same way.
    std::set<float> values (whole.getReadPointer (0), whole.getReadPointer (0) + whole.getNumSamples());
    EXPECT_GE (values.size(), 2u);
}
