#include "EditorFixture.h"

#include <cmath>

namespace
{
    float c75 (float dt) { return 1.0f - std::exp (-dt / 0.075f); }
    constexpr float tickSeconds = 1.0f / 60.0f;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
}

TEST (EditorTimer, BeatFreeRunsAtPointNineBeatsPerSecondWithoutTempo)
{
    EditorRig rig (mirethEdition);
    rig.tickFor (1000.0);
    EXPECT_NEAR (rig.editor->beatClock, 0.9f, 1.0e-4f);

    // A host tempo without a position sets the speed (120 BPM: 2 beats a second).
    rig.publish (0.1f, 0.0f, 0.0f, 0.0f, -1.0f, 120.0f);
    const float before = rig.editor->beatClock;
    rig.tickFor (50.0);
    EXPECT_NEAR (rig.editor->beatClock, std::fmod (before + 0.1f, 1.0f), 1.0e-4f);
}

TEST (EditorTimer, AValidBeatPhaseIsTakenWithoutAdvancing)
{
    EditorRig rig (mirethEdition);
    rig.tickFor (200.0);

    rig.publish (0.2f, 0.0f, 0.0f, 0.0f, 0.3f, 120.0f);
    rig.tick();
    EXPECT_EQ (rig.editor->beatClock, 0.3f);

    // No new snapshot: it runs on at the host's tempo (2 beats a second).
    rig.tick();
    EXPECT_NEAR (rig.editor->beatClock, 0.3f + 2.0f * tickSeconds, 1.0e-6f);
}

TEST (EditorTimer, AStaleSnapshotReadsAsSilenceAfter125Milliseconds)
{
    EditorRig rig (mirethEdition);
    rig.publish (0.5f);
    rig.tickFor (100.0);
    const float risen = rig.editor->levelShown;
    EXPECT_GT (risen, 0.8f);

    // Still fresh at 116.7 ms, stale from 133.3 ms on.
    rig.tick();
    EXPECT_GE (rig.editor->levelShown, risen);
    rig.tick();
    rig.tick();
    EXPECT_LT (rig.editor->levelShown, 1.0f);

    rig.tickFor (1000.0);
    EXPECT_EQ (rig.editor->levelShown, 0.0f);

    // A new snapshot brings it back.
    rig.publish (0.5f);
    rig.tick();
    EXPECT_GT (rig.editor->levelShown, 0.0f);
}

TEST (EditorTimer, HistoryCopyIsOldestFirstWithZerosBeforeTheFirstSample)
{
    struct Case { int edition, count; bool copies; };

    for (const auto& c : { Case { krispEdition, 10, true }, Case { fullEdition, 10, true },
                           Case { krispEdition, 300, true }, Case { mirethEdition, 10, false } })
    {
        EditorRig rig (c.edition);
        auto& snapshot = rig.snapshot();

        // Sample k of the stream lands in ring slot k mod 256 and reads k + 1.
        for (int k = 0; k < c.count; ++k)
            snapshot.history[(size_t) (k % 256)] = (float) (k + 1);

        snapshot.historyCount = c.count;
        rig.publish (0.1f);
        rig.tick();

        const auto& copy = rig.editor->historyCopy;
        SCOPED_TRACE (c.edition);

        if (! c.copies)
        {
            EXPECT_EQ (copy[255], 0.0f);
            continue;
        }

        const int n = std::min (c.count, 256);

        for (int i = 0; i < 256 - n; ++i)
            ASSERT_EQ (copy[(size_t) i], 0.0f) << i;

        EXPECT_EQ (copy[(size_t) (256 - n)], (float) (c.count - n + 1));   // oldest kept
        EXPECT_EQ (copy[255], (float) c.count);                            // newest last
    }
}

TEST (EditorTimer, InputOverLightsTheLampFor180MillisecondsThenFades)
{
    EditorRig rig (fullEdition);
    rig.tickFor (100.0);
    auto& recorder = rig.recordRepaints();
    const auto lamp = rig.editor->mapDesignRect (EditorDesign::ioLamp);

    rig.snapshot().inputOver = true;
    rig.tick();
    EXPECT_FALSE (rig.snapshot().inputOver.load());   // taken exactly once
    EXPECT_GT (rig.editor->overLed, 0.0f);
    EXPECT_TRUE (recorder.saw (lamp));

    const double heldUntil = rig.now + 180.0 - 1000.0 / 60.0;

    while (rig.now + 1000.0 / 60.0 < heldUntil)
        rig.tick();

    const float held = rig.editor->overLed;
    EXPECT_GT (held, 0.95f);

    // Past the hold it falls with the 75 ms coefficient.
    rig.tick();
    rig.tick();
    const float first = rig.editor->overLed;
    ASSERT_LT (first, held);
    rig.tick();
    EXPECT_NEAR (rig.editor->overLed, first - first * c75 (tickSeconds), 1.0e-5f);

    rig.tickFor (1000.0);
    EXPECT_EQ (rig.editor->overLed, 0.0f);
    recorder.areas.clear();
    rig.tick();
    EXPECT_FALSE (recorder.saw (lamp));
}

TEST (EditorTimer, TheCardIsRepaintedOnlyWhileItFlips)
{
    EditorRig rig (fullEdition);
    auto& recorder = rig.recordRepaints();
    const auto card = rig.editor->mapDesignRect (EditorDesign::cardPanel);

    int repaintsAtRest = 0, ticksInFlip = 0, repaintsInFlip = 0;

    for (int i = 0; i < 60 * 30; ++i)
    {
        recorder.areas.clear();
        rig.tick();
        const float k = rig.editor->cardClock;
        const bool repainted = recorder.saw (card);

        if ((k > 0.1f && k < 19.95f) || (k > 20.7f && k < 24.1f))
            repaintsAtRest += repainted ? 1 : 0;

        if ((k > 20.02f && k < 20.62f) || (k > 24.16f && k < 24.76f))
        {
            ++ticksInFlip;
            repaintsInFlip += repainted ? 1 : 0;
        }
    }

    EXPECT_EQ (repaintsAtRest, 0);
    EXPECT_GT (ticksInFlip, 60);
    EXPECT_EQ (repaintsInFlip, ticksInFlip);
}

TEST (EditorTimer, TheMeterDropsStepsInsideItsDeadBand)
{
    EditorRig rig (fullEdition);
    auto& recorder = rig.recordRepaints();
    auto& reduction = rig.processor.chain.limiterReduction;
    rig.audioRunning = true;

    reduction = 0.4f;
    rig.tickFor (1000.0);
    const float risen = rig.editor->reductionShown;
    EXPECT_GT (risen, 0.4f - 0.006f);
    EXPECT_LE (risen, 0.4f);

    // Settled: no more meter repaints.
    recorder.areas.clear();
    rig.tickFor (200.0);
    EXPECT_FALSE (recorder.saw (rig.editor->meterRect));
    EXPECT_EQ (rig.editor->reductionShown, risen);

    // A step the smoothing would move by 0.003 or less is dropped.
    reduction = risen + 0.005f;   // 0.58 of 0.005
    rig.tick();
    EXPECT_EQ (rig.editor->reductionShown, risen);

    reduction = 0.0f;
    rig.tickFor (2000.0);
    EXPECT_LT (rig.editor->reductionShown, 0.025f);
    EXPECT_GT (rig.editor->reductionShown, 0.0f);
}

// While the host bypasses the plug-in or stops calling it, no audio arrives
// and the last reduction the limiter published no longer holds.
TEST (EditorTimer, TheMeterFallsBackWhenNoFreshAudioArrives)
{
    EditorRig rig (fullEdition);
    rig.processor.chain.limiterReduction = 0.6f;
    rig.audioRunning = true;
    rig.tickFor (1000.0);
    EXPECT_GT (rig.editor->reductionShown, 0.55f);

    rig.audioRunning = false;   // the reduction stays as the audio thread left it
    auto& recorder = rig.recordRepaints();
    rig.tickFor (1000.0);
    EXPECT_LT (rig.editor->reductionShown, 0.025f);   // where the dead band stops it, as after real silence
    EXPECT_TRUE (recorder.saw (rig.editor->meterRect));

    // Audio again: the meter shows what the limiter does.
    rig.audioRunning = true;
    rig.tickFor (1000.0);
    EXPECT_GT (rig.editor->reductionShown, 0.55f);
}

// The sphere's angle stays within one turn however long the window is open,
// so its steps keep their size.
TEST (EditorTimer, TheMirethAngleStaysWithinOneTurn)
{
    EditorRig rig (mirethEdition);
    rig.setParameter ("ignite", 0.6f);
    rig.audioRunning = true;
    rig.publish (0.5f);

    for (const float start : { 0.0f, twoPi - 0.001f, 6.0e4f })
    {
        rig.editor->mirethAngle = start;
        for (int i = 0; i < 600; ++i)
        {
            const float before = rig.editor->mirethAngle;
            rig.tick();
            const float after = rig.editor->mirethAngle;
            ASSERT_GE (after, 0.0f);
            ASSERT_LT (after, twoPi);

            // Each step forward is the speed times the tick, modulo one turn.
            const float step = std::fmod (after - std::fmod (before, twoPi) + twoPi, twoPi);
            ASSERT_GT (step, 0.0f) << start << " tick " << i;
            ASSERT_LT (step, 0.05f) << start << " tick " << i;
        }
    }
}

TEST (EditorTimer, AHiddenWindowClearsTheShowingFlagAndRepaintsNothing)
{
    EditorRig rig (fullEdition);
    rig.setParameter ("ignite", 0.6f);
    rig.publish (0.3f, 0.1f, 0.05f, 0.02f);
    rig.tickFor (300.0);
    ASSERT_TRUE (rig.snapshot().editorShowing.load());

    auto& recorder = rig.recordRepaints();
    const float level = rig.editor->levelShown;
    const float angle = rig.editor->mirethAngle;

    rig.publish (0.9f, 0.1f, 0.05f, 0.02f);
    rig.processor.chain.limiterReduction = 0.5f;
    rig.tick (false);
    EXPECT_FALSE (rig.snapshot().editorShowing.load());

    for (int i = 0; i < 30; ++i)
        rig.tick (false);

    EXPECT_TRUE (recorder.areas.empty());
    EXPECT_EQ (rig.editor->levelShown, level);
    EXPECT_EQ (rig.editor->mirethAngle, angle);

    // Back on screen it resumes with a single capped step.
    rig.now += 5000.0;
    rig.editor->tick (rig.now, true);
    EXPECT_TRUE (rig.snapshot().editorShowing.load());
    EXPECT_NEAR (rig.editor->mirethAngle, angle + (1.15f * rig.editor->levelShown + 0.24f + 0.55f * rig.editor->beatPulse) * 0.05f, 1.0e-5f);
}

TEST (EditorTimer, AQuietWindowRepaintsNothing)
{
    for (int edition = fullEdition; edition <= mirethEdition; ++edition)
    {
        EditorRig rig (edition);

        // Knobs at 0 stop the plates that animate on their own.
        for (const auto& row : sectionTable)
            if (rig.processor.parameters.getParameter (row.knobId) != nullptr)
                rig.setParameter (row.knobId, 0.0f);

        rig.tickFor (1000.0);
        auto& recorder = rig.recordRepaints();
        rig.tickFor (1000.0);

        // (The card rests for its first 20 s and the badge lamp first blinks after 3.3 s.)
        EXPECT_TRUE (recorder.areas.empty()) << edition << ": " << recorder.areas.size() << " repaints";
    }
}

TEST (EditorTimer, TheSectionSwitchRepaintsTheWholeColumnAndMovesTheAmounts)
{
    EditorRig rig (mirethEdition);
    rig.tickFor (500.0);
    auto& recorder = rig.recordRepaints();
    auto& dial = rig.sectionDial (4);

    dial.toggleSection();
    rig.tick();
    EXPECT_LT (dial.enabledAmount, 1.0f);
    EXPECT_TRUE (recorder.saw (rig.editor->mapDesignRect (EditorDesign::column (4))));

    rig.tickFor (1000.0);
    EXPECT_EQ (dial.enabledAmount, 0.0f);
}

TEST (EditorTimer, TheCeilingIsLitWhileTheLimiterOrTheTruePeakStageRuns)
{
    EditorRig rig (fullEdition);
    auto& look = *rig.editor->look;
    rig.tickFor (500.0);
    EXPECT_EQ (look.ceilingAmount, 0.0f) << "both off by default";

    struct Case { float limiter, truePeak, ceiling, thresholdAndRelease; };

    for (const auto& c : { Case { 0.0f, 1.0f, 1.0f, 0.0f },
                           Case { 1.0f, 0.0f, 1.0f, 1.0f },
                           Case { 1.0f, 1.0f, 1.0f, 1.0f },
                           Case { 0.0f, 0.0f, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (juce::String (c.limiter) + " " + juce::String (c.truePeak));
        auto& recorder = rig.recordRepaints();
        rig.setParameter ("limiter_enabled", c.limiter);
        rig.setParameter ("limiter_true_peak", c.truePeak);
        rig.tickFor (1000.0);
        EXPECT_EQ (look.ceilingAmount, c.ceiling);
        EXPECT_EQ (look.limiterAmount, c.thresholdAndRelease);

        // Every case flips at least one switch.
        EXPECT_TRUE (recorder.saw (rig.editor->limiterPanelRect)) << "a switch that moved repaints the panel";
    }
}
