/*
 * Feeds hand-made chunks to the display measurement and checks what it publishes: decimated
 * history, overall level, three band levels, tempo, beat phase and the input-over flag. The
 * fixture passes each chunk with an optional play head and input gain to one analysis object, and
 * the tests read the results from the atomics of the snapshot beside it. State carries over from
 * chunk to chunk, so the order of calls within a test matters. The last test drives a whole chain
 * and compares its snapshot with a separate analysis of the same input.
 */
#include "ChainFixture.h"
#include "DisplayAnalysis.h"

#include <cmath>
#include <limits>

namespace
{
    // Reports whatever position the test last stored; until then the optional is empty, which
    // stands for a host that gives no position.
    class FakePlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override   { return position; }
        juce::Optional<PositionInfo> position;
    };

    // GoogleTest builds a new fixture for each test, so the history count, phase and latched flag
    // start fresh every time. Call prepare before analyse, since the sample rate sets the history
    // step.
    class Analysis : public ::testing::Test
    {
    protected:
        void prepare (double rate)    { analysis.prepare (rate); }

        void analyse (const juce::AudioBuffer<float>& chunk, juce::AudioPlayHead* playHead = nullptr,
                      const std::atomic<float>* inputGain = nullptr)
        {
            analysis.analyse (chunk, snapshot, inputGain, playHead);
        }

        float history (int index) const     { return snapshot.history[(size_t) index].load(); }

        DisplayAnalysis analysis;
        DisplaySnapshot snapshot;
    };

    // Sample i holds scale * (i + 1) in every channel, so a history value tells which sample was
    // taken: 0.05 at the default scale is sample 4.
    juce::AudioBuffer<float> ramp (int channels, int length, float scale = 0.01f)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, scale * (float) (i + 1));
        return buffer;
    }
}

TEST_F (Analysis, HistoryDecimationCarriesAcrossChunks)
{
    prepare (44100.0);   // step 4
    // Step 4 takes samples 0, 4 and 8. The next would be sample 12, which is sample 2 of the
    // following chunk, hence the phase of 2.
    analyse (ramp (1, 10));
    EXPECT_EQ (snapshot.historyCount.load(), 3);
    EXPECT_FLOAT_EQ (history (0), 0.01f);
    EXPECT_FLOAT_EQ (history (1), 0.05f);
    EXPECT_FLOAT_EQ (history (2), 0.09f);
    EXPECT_EQ (analysis.getHistoryPhase(), 2);

    // Samples 2 and 6 are taken, giving 0.3 and 0.7; the next falls on 10, exactly the start of
    // the following chunk, so the phase returns to 0. The different scale shows that the values
    // come from this chunk.
    analyse (ramp (1, 10, 0.1f));   // starts at its sample 2
    EXPECT_FLOAT_EQ (history (3), 0.3f);
    EXPECT_FLOAT_EQ (history (4), 0.7f);
    EXPECT_EQ (analysis.getHistoryPhase(), 0);

    // A chunk shorter than the phase adds nothing and keeps the level.
    analyse (ramp (1, 2));
    const float level = snapshot.level.load();
    juce::AudioBuffer<float> shortChunk (1, 1);
    shortChunk.setSample (0, 0, 0.9f);
    // The two-sample chunk before took its sample 0 and left a phase of 2. This single sample
    // lowers the phase to 1 without being taken, so the count stays at 6 and the 0.9 must not
    // reach the level.
    analyse (shortChunk);
    EXPECT_EQ (analysis.getHistoryPhase(), 1);
    EXPECT_EQ (snapshot.historyCount.load(), 6);
    EXPECT_EQ (snapshot.level.load(), level);
}

TEST_F (Analysis, PicksTheLouderChannelClampsAndZeroesNonFiniteSamples)
{
    prepare (8000.0);   // step 1: every sample
    juce::AudioBuffer<float> stereo (2, 6);
    // Each column is one case: right louder, left louder, equal magnitudes, above the clamp of 2,
    // infinity on the left, NaN on the right.
    const float left[]  = { 0.1f, -0.5f, 0.3f, 3.0f, std::numeric_limits<float>::infinity(), 0.2f };
    const float right[] = { -0.2f, 0.4f, -0.3f, 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN() };
    for (int i = 0; i < 6; ++i)
    {
        stereo.setSample (0, i, left[i]);
        stereo.setSample (1, i, right[i]);
    }
    analyse (stereo);

    // The louder sample keeps its sign, and the tie of 0.3 against -0.3 goes to the left. The
    // infinity counts as 0 instead of being clamped to 2, and the NaN leaves its finite neighbour
    // 0.2 to win.
    const float expected[] = { -0.2f, -0.5f, 0.3f, 2.0f, 0.0f, 0.2f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (history (i), expected[i]) << i;

    // Level: 0.7 x RMS + 0.3 x peak of the history samples taken.
    float sum = 0.0f;
    for (float x : expected)
        sum += x * x;
    // The squares add up to 4.42, so the RMS is about 0.858 and the level about 0.60 + 0.60 =
    // 1.20.
    EXPECT_FLOAT_EQ (snapshot.level.load(), 0.7f * std::sqrt (sum / 6.0f) + 0.3f * 2.0f);
    EXPECT_TRUE (std::isfinite (snapshot.highBand.load()));
    EXPECT_TRUE (std::isfinite (snapshot.lowBand.load()));

    // One channel takes the same clamp with its sign kept, and its samples follow the six already
    // in the history.
    juce::AudioBuffer<float> mono (1, 2);
    mono.setSample (0, 0, -3.0f);
    mono.setSample (0, 1, 0.25f);
    analyse (mono);
    EXPECT_EQ (history (6), -2.0f);
    EXPECT_EQ (history (7), 0.25f);
}

TEST_F (Analysis, BandLevelsSeparateLowMidAndHigh)
{
    prepare (48000.0);
    // 4800 samples are 0.1 s, in which 60, 1700 and 10000 Hz all complete whole cycles. Repeated
    // passes therefore join without a jump that would leak into the other bands.
    auto tone = [&] (float frequency, int channels)
    {
        juce::AudioBuffer<float> buffer (channels, 4800);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 4800; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * frequency * (float) i / 48000.0f));
        return buffer;
    };

    // Three passes give the band levels 0.3 s to settle, and to forget the previous tone in the
    // later rounds.
    for (int pass = 0; pass < 3; ++pass)
        analyse (tone (60.0f, 2));
    EXPECT_GT (snapshot.lowBand.load(), 0.3f);
    EXPECT_LT (snapshot.highBand.load(), 0.01f);
    EXPECT_LT (snapshot.midBand.load(), snapshot.lowBand.load() * 0.2f);

    for (int pass = 0; pass < 3; ++pass)
        analyse (tone (10000.0f, 1));
    EXPECT_GT (snapshot.highBand.load(), 0.3f);
    EXPECT_LT (snapshot.lowBand.load(), 0.01f);

    for (int pass = 0; pass < 3; ++pass)
        analyse (tone (1700.0f, 2));
    // A sine of amplitude 0.5 has an RMS of about 0.354, so the mid band must pass 1700 Hz almost
    // unchanged.
    EXPECT_NEAR (snapshot.midBand.load(), 0.5f / std::sqrt (2.0f), 0.02f);
}

TEST_F (Analysis, TempoAndBeatPhaseFromThePlayHead)
{
    prepare (48000.0);
    FakePlayHead playHead;
    const auto chunk = ramp (2, 64);

    // Without a play head the tempo reads 0 and the beat phase -1, the values that mean unknown; a
    // play head with no position must give the same.
    analyse (chunk, nullptr);
    EXPECT_EQ (snapshot.tempo.load(), 0.0f);
    EXPECT_EQ (snapshot.beatPhase.load(), -1.0f);

    analyse (chunk, &playHead);   // no position
    EXPECT_EQ (snapshot.tempo.load(), 0.0f);
    EXPECT_EQ (snapshot.beatPhase.load(), -1.0f);

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (120.0);
    info.setPpqPosition (7.25);
    info.setIsPlaying (true);
    playHead.position = info;
    analyse (chunk, &playHead);
    EXPECT_EQ (snapshot.tempo.load(), 120.0f);
    // The phase is the fraction of the quarter-note position: 7.25 gives 0.25.
    EXPECT_EQ (snapshot.beatPhase.load(), 0.25f);

    // A stopped transport keeps its tempo but has no running beat, so just the phase goes back to
    // -1.
    info.setIsPlaying (false);
    playHead.position = info;
    analyse (chunk, &playHead);
    EXPECT_EQ (snapshot.tempo.load(), 120.0f);
    EXPECT_EQ (snapshot.beatPhase.load(), -1.0f);

    // A tempo that is zero or not finite is published as 0, the same as no tempo, and replaces the
    // 120 from before.
    for (double bpm : { 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        info.setBpm (bpm);
        playHead.position = info;
        analyse (chunk, &playHead);
        EXPECT_EQ (snapshot.tempo.load(), 0.0f) << bpm;
    }

    // Empty braces clear the optional fields: the host is playing but reports neither tempo nor
    // position.
    info.setBpm ({});
    info.setIsPlaying (true);
    info.setPpqPosition ({});
    playHead.position = info;
    analyse (chunk, &playHead);
    EXPECT_EQ (snapshot.tempo.load(), 0.0f);
    EXPECT_EQ (snapshot.beatPhase.load(), -1.0f);
}

TEST_F (Analysis, InputOverLatchesUntilTaken)
{
    prepare (48000.0);
    std::atomic<float> inputGain { 6.0f };
    juce::AudioBuffer<float> chunk (2, 16);
    chunk.clear();

    // The gain is in decibels: +6 dB is a factor of about 1.9953, so -0.5 reaches 0.998 and stays
    // below full scale, while -0.5012 below reaches 1.00003 and counts as over. The sample is
    // negative and on the second channel, so both sign and channel are covered.
    chunk.setSample (1, 5, -0.5f);
    analyse (chunk, nullptr, &inputGain);
    EXPECT_FALSE (snapshot.inputOver.load());

    chunk.setSample (1, 5, -0.5012f);
    analyse (chunk, nullptr, &inputGain);
    EXPECT_TRUE (snapshot.inputOver.load());

    // A silent chunk must not clear the flag, or a short over would be lost before the editor
    // reads it. Taking it returns true once and resets it.
    chunk.clear();
    analyse (chunk, nullptr, &inputGain);
    EXPECT_TRUE (snapshot.takeInputOver());
    EXPECT_FALSE (snapshot.takeInputOver());

    // Without an input gain (single-section editions) there is no over check.
    chunk.setSample (0, 0, 1.5f);
    analyse (chunk);
    EXPECT_FALSE (snapshot.inputOver.load());
}

TEST_F (Analysis, EmptyChunksPublishNothing)
{
    prepare (48000.0);
    juce::AudioBuffer<float> empty (2, 0);
    analyse (empty);
    EXPECT_EQ (snapshot.sequence.load(), 0);
}

// Compares the chain's published levels with a reference analysis of the unprocessed chunk. The
// atomics in parameters must outlive the chain, which holds pointers to them.
TEST (ChainDisplay, MeasuresTheChunkBeforeProcessingAndOnlyWhileShowing)
{
    ChainParameters parameters;
    SignalChain chain { true };
    parameters.bindAll (chain);
    parameters.value[Slot::inputGain] = 24.0f;
    parameters.value[Slot::mireth] = 1.0f;
    chain.prepare (48000.0, 256, 2);

    juce::AudioBuffer<float> buffer (2, 256);
    auto fill = [&buffer]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, (ch == 0 ? 0.05f : 0.03f) * std::sin (0.07f * (float) i));
    };

    // With the editor not showing, the block is processed but nothing is measured, so the chain's
    // analysis is still in its prepared state when the comparison starts. The buffer is filled
    // again afterwards because processing overwrites it.
    fill();
    chain.processBlock (buffer, nullptr);
    EXPECT_EQ (chain.display.sequence.load(), 0);
    EXPECT_EQ (chain.display.level.load(), 0.0f);

    // The same chunk measured on its own gives the levels the chain must
    // publish; the processed chunk, driven by +24 dB, would give far more.
    fill();
    DisplayAnalysis reference;
    DisplaySnapshot expected;
    reference.prepare (48000.0);
    reference.analyse (buffer, expected, nullptr, nullptr);
    ASSERT_GT (expected.level.load(), 0.01f);

    chain.display.editorShowing = true;
    chain.processBlock (buffer, nullptr);
    EXPECT_EQ (chain.display.sequence.load(), 1);
    // Exact equality is fair here: both analyses start fresh at the same rate and see the same 256
    // samples as one chunk.
    EXPECT_EQ (chain.display.level.load(), expected.level.load());
    EXPECT_EQ (chain.display.highBand.load(), expected.highBand.load());
    EXPECT_EQ (chain.display.midBand.load(), expected.midBand.load());
    EXPECT_GT (buffer.getMagnitude (0, 256), 4.0f * expected.level.load());   // the processed chunk is far louder
    EXPECT_FALSE (chain.display.inputOver.load());                           // 0.05 x 15.85 stays below full scale

    chain.display.editorShowing = false;
    // At +24 dB this 0.5 would be far over full scale, about 7.9, so an unchanged flag shows that
    // the over check is also skipped while the editor is closed.
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f);
    chain.processBlock (buffer, nullptr);
    EXPECT_EQ (chain.display.sequence.load(), 1);
    EXPECT_FALSE (chain.display.inputOver.load());
}
