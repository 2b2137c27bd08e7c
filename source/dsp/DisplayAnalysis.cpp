/*
 * Turns each unprocessed chunk into the figures the editor animates, publishing them through the
 * atomics of the snapshot. prepare() sets the decimation step and filters for the sample rate;
 * analyse() then carries the history phase, write count and filter states from chunk to chunk, so
 * chunks must arrive in stream order. One call takes the decimated history and level first, then
 * the band levels, the input-over latch and the host position, and raises the sequence number
 * last.
 */
#include "DisplayAnalysis.h"

#include "DspMath.h"

#include <cmath>

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;
}

void DisplayAnalysis::prepare (double fs)
{
    // At 48000 Hz this is 4.8, so every 5th sample is kept; at 44100 Hz every 4th. The minimum of
    // 1 matters because a step of 0 would keep the history loop from ever advancing.
    historyStep = std::max (1, dsp::roundHalfEven (fs / 10000.0));
    historyPhase = 0;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto fHigh = static_cast<float> (std::min (0.4 * fs, 4000.0));

    for (auto& filters : displayFilters)
    {
        // Two second-order sections with these Q values in series form a fourth-order Butterworth
        // slope; the low band uses the same pair.
        filters[highA].coefficients = Coefficients::makeHighPass (fs, fHigh, 0.5411961f);
        filters[highB].coefficients = Coefficients::makeHighPass (fs, fHigh, 1.306563f);
        filters[lowA].coefficients  = Coefficients::makeLowPass (fs, dsp::designFrequency (180.0f, fs), 0.5411961f);
        filters[lowB].coefficients  = Coefficients::makeLowPass (fs, dsp::designFrequency (180.0f, fs), 1.306563f);
        filters[mid].coefficients   = Coefficients::makeBandPass (fs, dsp::designFrequency (1700.0f, fs), 1.1f);

        for (auto& filter : filters)
            filter.reset();
    }
}

void DisplayAnalysis::analyse (const juce::AudioBuffer<float>& chunk, DisplaySnapshot& snapshot,
                               const std::atomic<float>* inputGainDb, juce::AudioPlayHead* playHead) noexcept
{
    const int N = chunk.getNumSamples();
    const int K = chunk.getNumChannels();

    // An empty chunk publishes nothing and leaves the sequence number alone; it would also make
    // the band scale divide by zero.
    if (N == 0 || K == 0)
        return;

    // History: decimated samples, the louder of the two channels with its sign.
    {
        const float* A = chunk.getReadPointer (0);
        const float* B = chunk.getReadPointer (K >= 2 ? 1 : 0);

        // historyPhase is the offset of the next kept sample from the start of this chunk. With
        // step 5, phase 0 and 512 samples, the last kept index is 510, the loop ends at 515 and
        // the next chunk starts at 3.
        if (historyPhase < N)
        {
            float largest = 0.0f, sumOfSquares = 0.0f;
            int count = 0, i = historyPhase;

            for (; i < N; i += historyStep)
            {
                float x = std::abs (B[i]) > std::abs (A[i]) ? B[i] : A[i];
                x = std::isfinite (x) ? juce::jlimit (-2.0f, 2.0f, x) : 0.0f;

                snapshot.history[historyWrites % DisplaySnapshot::historySize].store (x, relaxed);
                ++historyWrites;

                largest = std::max (largest, std::abs (x));
                sumOfSquares += x * x;
                ++count;
            }

            historyPhase = i - N;
            snapshot.level.store (0.7f * std::sqrt (sumOfSquares / static_cast<float> (count)) + 0.3f * largest, relaxed);
        }
        else
        {
            historyPhase -= N;
        }
    }

    // Band levels over the first two channels.
    {
        const int channels = std::min (K, 2);
        float highSum = 0.0f, lowSum = 0.0f, midSum = 0.0f;

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& filters = displayFilters[(size_t) ch];
            const float* samples = chunk.getReadPointer (ch);

            for (int i = 0; i < N; ++i)
            {
                // Bounding comes before the recursive filters, whose state would otherwise hold on
                // to a NaN.
                const float x = dsp::boundedInput (samples[i]);
                const float high = filters[highB].processSample (filters[highA].processSample (x));
                const float low = filters[lowB].processSample (filters[lowA].processSample (x));
                const float band = filters[mid].processSample (x);
                highSum += high * high;
                lowSum += low * low;
                midSum += band * band;
            }
        }

        const float scale = 1.0f / static_cast<float> (channels * N);
        snapshot.highBand.store (std::sqrt (highSum * scale), relaxed);
        snapshot.lowBand.store (std::sqrt (lowSum * scale), relaxed);
        snapshot.midBand.store (std::sqrt (midSum * scale), relaxed);
    }

    // Input over: the chunk's peak driven to full scale by the input gain.
    if (inputGainDb != nullptr)
    {
        const float gain = dsp::decibelsToGain (inputGainDb->load (relaxed));
        const float peak = chunk.hasBeenCleared() ? 0.0f : chunk.getMagnitude (0, N);

        if (peak * gain >= 1.0f)
            snapshot.inputOver.store (true, relaxed);
    }

    // Host position.
    float tempo = 0.0f, beatPhase = -1.0f;

    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
                tempo = static_cast<float> (*bpm);

            // Position 5.25 gives 0.25, and floor makes a pre-roll position of -0.25 give 0.75; -1
            // stays when the host is not playing.
            if (const auto ppq = position->getPpqPosition(); position->getIsPlaying() && ppq && std::isfinite (*ppq))
                beatPhase = static_cast<float> (*ppq - std::floor (*ppq));
        }
    }

    snapshot.tempo.store (tempo, relaxed);
    snapshot.beatPhase.store (beatPhase, relaxed);
    snapshot.historyCount.store (static_cast<std::int32_t> (historyWrites), relaxed);
    snapshot.sequence.fetch_add (1, std::memory_order_seq_cst);
}
