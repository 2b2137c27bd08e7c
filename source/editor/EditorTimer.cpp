// The editor's 60 Hz display tick: tells the audio thread whether the window
// is showing, takes what it published, smooths it into the animation state,
// advances the plate animations and repaints only what changed.
#include "VelmarEditor.h"

#include "Dial.h"
#include "EditorDesign.h"
#include "SectionTable.h"
#include "Fader.h"
#include "LimiterSwitch.h"
#include "MetalLook.h"

#include <cmath>
#include <utility>

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // The smoothing step with one coefficient while rising, another while falling.
    bool approachRiseFall (float& x, float target, float rising, float falling) noexcept
    {
        return approachDisplayValue (x, target, target > x ? rising : falling);
    }

    // A card clock value inside one of the two flips.
    bool inCardFlip (float k) noexcept
    {
        return (k - 20.0f >= 0.0f && k - 20.0f < 0.64f) || k - 20.0f >= 4.14f;
    }

    constexpr float cardCycleSeconds = 24.78f;
    constexpr double freshForMs = 125.0;
}

void VelmarEditor::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    tick (now, showingOnScreen (now));
    paceTimer (now);
}

bool VelmarEditor::showingOnScreen (double now)
{
    // What the framework's isShowing answers, with the minimised state of the
    // window asked at most once every minimisedCheckMs.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    auto* peer = getPeer();

    if (peer == nullptr)
        return false;

    return ! minimisedAnswer.get (peer, now, [peer] { return peer->isMinimised(); });
}

void VelmarEditor::tick (double now, bool showing)
{
    const float dt = (float) juce::jlimit (0.0, 0.05, (now - lastTickMs) * 0.001);
    lastTickMs = now;

    snapshot->editorShowing.store (showing);

    // Whether this tick moves anything; a hidden window moves nothing.
    bool moved = false;
    displaySettled = true;

    if (! showing)
        return;

    const auto c = DisplayCoefficients::forInterval (dt);
    const bool full = isFullEdition();
    constexpr auto relaxed = std::memory_order_relaxed;

    // A new snapshot?
    const int sequence = snapshot->sequence.load();
    const bool fresh = sequence != seenSequence;
    const float beatPhase = snapshot->beatPhase.load (relaxed);

    if (fresh)
    {
        moved = true;
        seenSequence = sequence;
        snapshotTimeMs = now;

        if (beatPhase >= 0.0f)
            beatClock = beatPhase;

        if (full || editionIndex == SectionRow::krisp)
        {
            // The count keeps running (and wraps past 2^31 in a long session:
            // read as unsigned, a negative count means a full ring).
            constexpr int size = DisplaySnapshot::historySize;
            const int count = snapshot->historyCount.load (relaxed);
            const int n = count < 0 ? size : juce::jmin (count, size);

            for (int i = 0; i < size; ++i)
                historyCopy[(size_t) i] = i < size - n
                                              ? 0.0f
                                              : snapshot->history[((std::uint32_t) count + (std::uint32_t) i) % size].load (relaxed);
        }
    }

    // A stale snapshot reads as silence, and the limiter as reducing nothing:
    // no fresh audio arrives while the host bypasses the plug-in or stops.
    float level = 0.0f, high = 0.0f, low = 0.0f, mid = 0.0f;
    const bool audioArriving = now - snapshotTimeMs < freshForMs;

    if (audioArriving)
    {
        level = snapshot->level.load (relaxed);
        high = snapshot->highBand.load (relaxed);
        low = snapshot->lowBand.load (relaxed);
        mid = snapshot->midBand.load (relaxed);
    }

    const float levelTarget = juce::jlimit (0.0f, 1.0f, 1.75f * std::sqrt (juce::jmax (level - 0.0006f, 0.0f)));
    levelRise = juce::jmax (std::exp (-dt / 0.11f) * levelRise, juce::jmax (levelTarget - levelShown, 0.0f));
    const bool levelChanged = approachRiseFall (levelShown, levelTarget, c.c45, c.c75);
    moved |= levelChanged;

    moved |= approachRiseFall (highShown, juce::jlimit (0.0f, 1.0f, (high - 0.0015f) * 8.0f), c.c35, c.c75);

    if (full)
    {
        const auto badge = mapDesignRect (EditorDesign::badge);

        // Badge flash on a mid-band burst.
        const float burst = mid - 1.55f * midShown;
        const float flash = (mid > 0.025f && mid > 0.85f * low && mid > 1.15f * high && burst >= 0.0f)
                                ? juce::jmin (1.0f, 10.0f * burst) : 0.0f;
        moved |= approachDisplayValue (midShown, mid, displayCoefficient (dt, 0.13f));

        if (approachRiseFall (badgeFlash, flash, c.c35, c.c75))
        {
            moved = true;
            repaint (badge);
        }

        // The badge lamp blinks now and then.
        if (nextBlinkMs <= 0.0)
            nextBlinkMs = now + 3300.0 + 2300.0 * random.nextDouble();

        if (nextBlinkMs <= now)
        {
            blinkUntilMs = now + 110.0;
            nextBlinkMs = now + 6500.0 + 9000.0 * random.nextDouble();
        }

        const bool blinking = now < blinkUntilMs;

        if (approachDisplayValue (blinkLed, blinking ? 1.0f : 0.0f, blinking ? c.c35 : c.c75))
        {
            moved = true;
            repaint (badge);
        }

        // The card cycle: repaint only inside a flip, or when the back comes to rest.
        const float oldClock = cardClock;

        if (cardStartMs <= 0.0)
            cardStartMs = now;

        cardClock = (float) std::fmod ((now - cardStartMs) * 0.001, (double) cardCycleSeconds);

        if (inCardFlip (oldClock) || inCardFlip (cardClock) || ((oldClock >= 20.64f) != (cardClock >= 20.64f)))
        {
            moved = true;
            repaint (mapDesignRect (EditorDesign::cardPanel));
        }

        // Input over: the lamp turns red for 180 ms, then fades.
        if (snapshot->takeInputOver())
            overUntilMs = now + 180.0;

        const bool held = now < overUntilMs;

        if (approachDisplayValue (overLed, held ? 1.0f : 0.0f, held ? c.c35 : c.c75))
        {
            moved = true;
            repaint (mapDesignRect (EditorDesign::ioLamp));
        }
    }

    // Beat: the host's phase when it gives one, else free-running.
    const float tempo = snapshot->tempo.load (relaxed);
    const float bps = tempo > 0.0f ? juce::jlimit (0.25f, 5.0f, tempo / 60.0f) : 0.9f;

    if (! fresh || beatPhase < 0.0f)
        beatClock = std::fmod (beatClock + bps * dt, 1.0f);

    const float w = 0.5f + 0.5f * std::cos (twoPi * beatClock);
    const bool lampChanged = approachDisplayValue (lampPulse, (0.86f * w * w + 0.14f) * levelShown, c.c45);
    const int gormLevelBefore = gormPulseLevel (gormPulse);
    const bool gormChanged = approachDisplayValue (
        gormPulse, (0.72f * w * w + 0.28f) * juce::jlimit (0.0f, 1.0f, (low - 0.002f) * 5.5f), c.c45);
    moved |= lampChanged || gormChanged;
    moved |= approachDisplayValue (beatPulse, std::exp (-8.0f * beatClock) * levelShown, c.c35);

    if (full)
    {
        // (A switch repaints itself when its press amount moves.)
        const auto pressed = std::make_pair (limiterSwitch->pressAmount, truePeakSwitch->pressAmount);
        const bool limiterMoved = limiterSwitch->advanceDisplay (c, *look);
        const bool truePeakMoved = truePeakSwitch->advanceDisplay (c, *look);
        moved |= limiterMoved || truePeakMoved
                 || std::make_pair (limiterSwitch->pressAmount, truePeakSwitch->pressAmount) != pressed;

        // The ceiling acts while either the limiter or the true-peak stage runs.
        look->ceilingAmount = juce::jmax (limiterSwitch->onAmount, truePeakSwitch->onAmount);

        if (limiterMoved || truePeakMoved)
            repaint (limiterPanelRect);

        for (auto& fader : faders)
            moved |= fader->advanceDisplay (c);
    }

    for (int i = 0; i < Dial::numDials; ++i)
    {
        const bool section = i >= Dial::firstSectionDial;

        if (! full && i != editionIndex + Dial::firstSectionDial)
            continue;

        auto& dial = *dials[(size_t) i];
        const auto changes = dial.advanceDisplay (c);
        const bool knobMoved = changes.glow || changes.proportion;
        moved |= knobMoved || changes.enabled || changes.value;

        if (! section)
        {
            if (knobMoved)
                dial.repaint();

            continue;
        }

        const int s = i - Dial::firstSectionDial;

        if (changes.enabled)
            repaint (mapDesignRect (EditorDesign::column (s)));
        else if (changes.value)
            repaint (plateRects[(size_t) s]);

        if (knobMoved)
            repaint (dial.getBounds());
    }

    // Plate animations, for the sections this edition shows.
    auto shows = [&] (int s) { return full || s == editionIndex; };
    auto enabled = [&] (int s) { return dials[(size_t) (s + Dial::firstSectionDial)]->enabledAmount; };
    auto value = [&] (int s) { return dials[(size_t) (s + Dial::firstSectionDial)]->valueAmount; };

    // The Gorm plate shows the pulse in steps: a move within a step changes no pixel.
    if (shows (SectionRow::gorm) && enabled (SectionRow::gorm) > 0.001f && gormChanged && gormPulseLevel (gormPulse) != gormLevelBefore)
        repaint (plateRects[(size_t) SectionRow::gorm]);

    if (shows (SectionRow::krisp) && enabled (SectionRow::krisp) > 0.001f && (levelChanged || (fresh && levelShown > 0.003f)))
        repaint (krispWaveArea());

    if (shows (SectionRow::lumo) && enabled (SectionRow::lumo) > 0.001f && value (SectionRow::lumo) > 0.001f)
    {
        const float v = value (SectionRow::lumo);
        lumoFrame = std::fmod (lumoFrame + (2.0f * v + 2.5f + 2.0f * highShown) * dt, 32.0f);
        sunAngle = std::fmod (sunAngle + (0.017f * v + 0.005f) * dt, twoPi);
        sunspotAngle = std::fmod (sunspotAngle + 0.22f * dt, twoPi);
        moved = true;
        repaint (lumoSunArea());
    }

    if (shows (SectionRow::mireth) && enabled (SectionRow::mireth) > 0.001f && value (SectionRow::mireth) > 0.001f)
    {
        mirethAngle = std::fmod (mirethAngle + (1.15f * levelShown + 0.24f + 0.55f * beatPulse) * dt, twoPi);
        moved = true;
        // What the sparks covered when last drawn, and what they cover now.
        auto area = mirethSparksArea();

        if (! mirethSparksShown.isEmpty())
            area = area.getUnion (mirethSparksShown);

        mirethSparksShown = {};
        repaint (area);
    }

    if (shows (SectionRow::vessa))
    {
        const float e = enabled (SectionRow::vessa);
        moved |= approachDisplayValue (reelSpeed, e * value (SectionRow::vessa) * levelShown * (3.0f * bps + 3.5f), c.c75);

        if (e > 0.001f && (reelSpeed > 0.001f || levelChanged || lampChanged))
        {
            reelAngle = std::fmod (reelAngle + reelSpeed * dt, twoPi);
            moved = true;
            repaint (plateRects[(size_t) SectionRow::vessa]);
        }
    }

    if (full)
    {
        // Steps of 0.003 or less are dropped, so a steady meter stops repainting.
        const float r = audioArriving ? limiterReduction->load (relaxed) : 0.0f;
        const float tau = r > reductionShown ? 0.019f : 0.105f;
        const float candidate = reductionShown + displayCoefficient (dt, tau) * (r - reductionShown);

        if (std::abs (candidate - reductionShown) > 0.003f)
        {
            reductionShown = candidate;
            moved = true;
            repaint (meterRect);
        }
    }

    // While audio arrives the next snapshot is due any moment: stay at 60 Hz.
    displaySettled = ! moved && ! audioArriving;
}

int VelmarEditor::tickIntervalAfter (double now) const
{
    if (! displaySettled)
        return activeTickMs;

    double wait = idleTickMs;
    auto until = [&] (double eventMs)
    {
        if (eventMs > now)
            wait = juce::jmin (wait, eventMs - now);
    };

    if (isFullEdition())
    {
        until (nextBlinkMs);
        until (blinkUntilMs);
        until (overUntilMs);
        until (nextCardFlipMs (now));
    }

    return juce::jlimit (1, idleTickMs, (int) std::ceil (wait));
}

double VelmarEditor::nextCardFlipMs (double now) const
{
    if (cardStartMs <= 0.0)
        return 0.0;

    // The flips start 20 s and 24.14 s into each cycle.
    const double cycle = (double) cardCycleSeconds;
    const double seconds = (now - cardStartMs) * 0.001;
    const double cycleStart = std::floor (seconds / cycle) * cycle;
    const double into = seconds - cycleStart;
    const double next = into < 20.0 ? cycleStart + 20.0 : into < 24.14 ? cycleStart + 24.14 : cycleStart + cycle + 20.0;
    return cardStartMs + 1000.0 * next;
}

void VelmarEditor::paceTimer (double now)
{
    const int interval = tickIntervalAfter (now);

    if (interval != getTimerInterval())
        startTimer (interval);
}

void VelmarEditor::wakeDisplay()
{
    if (getTimerInterval() == activeTickMs)
        return;

    // The next tick comes a 60 Hz step from now, but no later than an idle
    // step after the last one, so its time step stays within the cap.
    displaySettled = false;
    const double now = juce::Time::getMillisecondCounterHiRes();
    startTimer (juce::jlimit (1, activeTickMs, (int) std::floor (lastTickMs + idleTickMs - now)));
}
