#include "EditorFixture.h"

#include <cmath>
#include <functional>
#include <vector>

// The display tick's pace: 60 Hz while anything moves, a slower idle tick
// when nothing can, with timed events ticked at their time.
namespace
{
    // The editor's knobs at 0 (nothing animates on its own), ticked until settled.
    void settle (EditorRig& rig)
    {
        for (const auto& row : sectionTable)
            if (rig.processor.parameters.getParameter (row.knobId) != nullptr)
                rig.setParameter (row.knobId, 0.0f);

        rig.tickFor (1000.0);
    }

    // Ticks as the editor's own timer would: after each tick, wait the
    // interval the editor asks for.
    void tickAtOwnPace (EditorRig& rig, double untilMs, int* ticks = nullptr)
    {
        while (true)
        {
            const double next = rig.now + rig.editor->tickIntervalAfter (rig.now);

            if (next > untilMs)
                return;

            rig.now = next;
            rig.editor->tick (rig.now, true);

            if (ticks != nullptr)
                ++*ticks;
        }
    }
}

TEST (EditorTickPace, AQuietWindowTicksAtTheIdlePaceAndAnyChangeBringsBack60Hz)
{
    for (int edition : { fullEdition, gormEdition, vessaEdition, lumoEdition, krispEdition, mirethEdition })
    {
        EditorRig rig (edition);
        settle (rig);
        rig.editor->nextBlinkMs = rig.now + 60000.0;   // no blink in the way
        rig.tick();
        EXPECT_TRUE (rig.editor->displaySettled) << edition;
        EXPECT_EQ (rig.editor->tickIntervalAfter (rig.now), VelmarEditor::idleTickMs) << edition;

        // A new snapshot, even of silence: back to 60 Hz until it goes stale.
        rig.publish (0.0f);
        rig.tick();
        EXPECT_FALSE (rig.editor->displaySettled) << edition;
        EXPECT_EQ (rig.editor->tickIntervalAfter (rig.now), VelmarEditor::activeTickMs) << edition;
        rig.tickFor (100.0);
        EXPECT_FALSE (rig.editor->displaySettled) << edition;
        rig.tickFor (50.0);
        EXPECT_TRUE (rig.editor->displaySettled) << edition;

        // A knob moved by its parameter moves the plate.
        rig.setParameter (sectionTable[(size_t) (edition < 0 ? 0 : edition)].knobId, 0.5f);
        rig.tick();
        EXPECT_FALSE (rig.editor->displaySettled) << edition;
    }
}

TEST (EditorTickPace, AnAnimatedPlateKeepsTheTickAt60Hz)
{
    // Lumo and Mireth turn on their own while on with the knob up.
    for (int edition : { lumoEdition, mirethEdition })
    {
        EditorRig rig (edition);
        rig.setParameter (sectionTable[(size_t) edition].knobId, 0.3f);
        rig.tickFor (3000.0);
        EXPECT_FALSE (rig.editor->displaySettled) << edition;
    }
}

TEST (EditorTickPace, TimedEventsGetATickAtTheirTime)
{
    EditorRig rig (fullEdition);
    settle (rig);
    auto& e = *rig.editor;

    // The badge lamp's next blink.
    e.nextBlinkMs = rig.now + 25.0;
    rig.tick();
    ASSERT_TRUE (e.displaySettled);
    EXPECT_EQ (e.tickIntervalAfter (rig.now), (int) std::ceil (e.nextBlinkMs - rig.now));

    // The card's first flip, 20 s into its cycle.
    e.nextBlinkMs = rig.now + 60000.0;
    e.cardStartMs = rig.now - 19990.0;
    EXPECT_EQ (e.tickIntervalAfter (rig.now), 10);
    e.cardStartMs = rig.now - 24130.0;
    EXPECT_EQ (e.tickIntervalAfter (rig.now), 10);
    e.cardStartMs = rig.now - 24780.0 - 19995.0;
    EXPECT_NEAR (e.tickIntervalAfter (rig.now), 5, 1);

    // Nothing due: the idle pace.
    e.cardStartMs = rig.now - 21000.0;
    EXPECT_EQ (e.tickIntervalAfter (rig.now), VelmarEditor::idleTickMs);
}

TEST (EditorTickPace, IdleTicksShowWhat60HzTicksShow)
{
    // Two editors with the same badge lamp schedule, one ticked at 60 Hz, the
    // other at its own pace, through quiet stretches with a card flip, lamp
    // blinks, an input over and a burst of audio.
    EditorRig steady (fullEdition), paced (fullEdition);

    for (auto* rig : { &steady, &paced })
    {
        settle (*rig);
        rig->editor->random.setSeed (1234);
        rig->editor->nextBlinkMs = 0.0;
    }

    paced.now = steady.now;
    paced.editor->lastTickMs = steady.editor->lastTickMs;

    for (auto* rig : { &steady, &paced })
        rig->editor->cardStartMs = steady.now - 18000.0;

    auto& cardRepaintsSteady = steady.recordRepaints();
    auto& cardRepaintsPaced = paced.recordRepaints();
    const auto card = steady.editor->mapDesignRect (EditorDesign::cardPanel);
    auto cardRepaints = [&] (const RepaintRecorder& r)
    { return (int) std::count (r.areas.begin(), r.areas.end(), card); };

    int pacedTicks = 0;
    auto runTo = [&] (double end)
    {
        steady.tickFor (end - steady.now);
        tickAtOwnPace (paced, end, &pacedTicks);

        // Both tick at the same moment to compare.
        paced.now = steady.now;
        paced.editor->tick (paced.now, true);
    };

    const double start = steady.now;
    runTo (start + 4000.0);

    // The card flipped over (20 s into its cycle) in both, frame by frame.
    EXPECT_GT (cardRepaints (cardRepaintsSteady), 35);
    EXPECT_NEAR (cardRepaints (cardRepaintsPaced), cardRepaints (cardRepaintsSteady), 3);

    for (auto* rig : { &steady, &paced })
    {
        rig->publish (0.4f, 0.2f, 0.1f, 0.05f);
        rig->snapshot().inputOver = 1;
    }

    runTo (start + 12000.0);

    const auto& a = *steady.editor;
    const auto& b = *paced.editor;
    EXPECT_NEAR (a.beatClock, b.beatClock, 1.0e-4f);
    EXPECT_EQ (a.cardClock, b.cardClock);
    EXPECT_NEAR (a.nextBlinkMs, b.nextBlinkMs, 40.0);
    EXPECT_EQ (a.levelShown, b.levelShown);
    EXPECT_EQ (a.overLed, b.overLed);
    EXPECT_EQ (a.blinkLed, b.blinkLed);
    EXPECT_EQ (a.gormPulse, b.gormPulse);
    EXPECT_NEAR (a.levelRise, b.levelRise, 1.0e-6f);

    // The paced editor ticked far less often (60 Hz would be 720 ticks).
    EXPECT_LT (pacedTicks, 450);
}

TEST (EditorTickPace, ControlsAndParametersWakeASettledTimer)
{
    struct Case { const char* what; std::function<void (EditorRig&)> change; };

    const std::vector<Case> cases {
        { "section knob parameter", [] (EditorRig& r) { r.setParameter ("ignite", 0.4f); } },
        { "section switch parameter", [] (EditorRig& r) { r.setParameter ("mireth_enabled", 0.0f); } },
        { "gain dial", [] (EditorRig& r) { r.editor->dials[0]->setValue (3.0, juce::sendNotificationSync); } },
        { "fader", [] (EditorRig& r) { r.editor->faders[0]->setValue (-10.0, juce::sendNotificationSync); } },
        { "limiter switch", [] (EditorRig& r) { auto& s = *r.editor->limiterSwitch; s.setToggleState (! s.getToggleState(), juce::sendNotificationSync); } },
        { "switch held down", [] (EditorRig& r) { r.editor->truePeakSwitch->setState (juce::Button::buttonDown); } },
    };

    for (const auto& c : cases)
    {
        EditorRig rig (fullEdition);
        settle (rig);
        rig.editor->nextBlinkMs = rig.now + 60000.0;
        rig.tick();
        rig.editor->paceTimer (rig.now);
        ASSERT_EQ (rig.editor->timerIntervalMs(), VelmarEditor::idleTickMs) << c.what;

        c.change (rig);
        EXPECT_LE (rig.editor->timerIntervalMs(), VelmarEditor::activeTickMs) << c.what;

        // The tick that follows sees the change and keeps 60 Hz.
        rig.tick();
        rig.editor->paceTimer (rig.now);
        EXPECT_EQ (rig.editor->timerIntervalMs(), VelmarEditor::activeTickMs) << c.what;
    }
}

TEST (EditorTickPace, TheWindowSystemIsAskedWhetherTheWindowIsMinimisedAtMostEvery50Milliseconds)
{
    VelmarEditor::MinimisedAnswer answer;
    int asked = 0;
    bool minimisedNow = false;
    auto ask = [&] { ++asked; return minimisedNow; };
    int peer = 0, otherPeer = 0;

    EXPECT_FALSE (answer.get (&peer, 1000.0, ask));
    EXPECT_EQ (asked, 1);

    // Minimised just after: seen at the first tick 50 ms after the last question.
    minimisedNow = true;
    double t = 1000.0;

    EXPECT_FALSE (answer.get (&peer, t += 25.0, ask));
    EXPECT_TRUE (answer.get (&peer, t += 25.0, ask));
    EXPECT_EQ (asked, 2);

    // Another window is asked about at once.
    minimisedNow = false;
    EXPECT_FALSE (answer.get (&otherPeer, t += 1.0, ask));
    EXPECT_EQ (asked, 3);
}
