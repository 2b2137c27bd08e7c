/*
 * Synthesises a stereo groove at 112 beats per minute, sample by sample, from the elapsed time and
 * a noise generator with a fixed seed, so equal arguments give equal audio. The drums and bass
 * take the time modulo a beat or half a beat and shape a decay from it. A four-bar table picks the
 * bass note and chord, and one fade scales the finished mix.
 */
#include "DemoSignal.h"

#include <cmath>

juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds)
{
    const int length = static_cast<int> (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();

    constexpr double tempo = 112.0;
    const double beat = 60.0 / tempo;
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double bassNotes[] = { 41.20, 41.20, 49.00, 36.71 };              // E1, E1, G1, D1
    const double chords[][3] = { { 164.8, 196.0, 246.9 }, { 164.8, 196.0, 246.9 },
                                 { 196.0, 246.9, 293.7 }, { 146.8, 185.0, 220.0 } };
    juce::Random noise (20261215);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double inBeat = std::fmod (t, beat);
        // A beat lasts 60 / 112 = 0.536 s and a bar 2.143 s, so t = 5 s gives 2.33, hence bar 2:
        // the 49.00 Hz bass and the third chord.
        const int bar = static_cast<int> (t / (4.0 * beat)) % 4;

        // Kick on every beat: a falling sine with a short click.
        const double kickPitch = 48.0 + 110.0 * std::exp (-inBeat * 28.0);
        const double kick = 0.55 * std::sin (twoPi * kickPitch * inBeat) * std::exp (-inBeat * 7.0);

        // Bass on the off-beats, a little saturated.
        const double offBeat = std::fmod (t + beat * 0.5, beat);
        // The second factor rises from zero within milliseconds. Without it a note could start
        // with a click, as its sine runs on absolute time and need not be at zero there.
        const double bassEnvelope = std::exp (-offBeat * 3.5) * (1.0 - std::exp (-offBeat * 400.0));
        const double bass = 0.3 * std::tanh (1.8 * std::sin (twoPi * bassNotes[bar] * t)) * bassEnvelope;

        // Chords, slowly breathing, spread across the stereo field.
        const double swell = 0.5 + 0.5 * std::sin (twoPi * t / (8.0 * beat));
        double chordLeft = 0.0, chordRight = 0.0;

        for (int v = 0; v < 3; ++v)
        {
            const double f = chords[bar][v];
            const double voice = std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 2.0 * f * t + 0.4);
            // The weights add up to 1.4 on both sides, so the lowest note leans left and the
            // highest right while the overall balance stays central.
            chordLeft += voice * (v == 0 ? 0.6 : 0.4);
            chordRight += voice * (v == 2 ? 0.6 : 0.4);
        }

        const double pad = 0.05 + 0.05 * swell;

        // Hats on the eighths: short noise bursts.
        const double eighth = std::fmod (t, beat * 0.5);
        const double hatEnvelope = std::exp (-eighth * 60.0);
        const double hatLeft = 0.09 * hatEnvelope * (noise.nextFloat() * 2.0 - 1.0);
        const double hatRight = 0.09 * hatEnvelope * (noise.nextFloat() * 2.0 - 1.0);

        // Fade in and out so the file starts and ends in silence.
        const double fade = 0.7 * std::min ({ 1.0, t / 0.05, (seconds - t) / 0.5 });

        left[i] = static_cast<float> (fade * (kick + bass + pad * chordLeft + hatLeft));
        right[i] = static_cast<float> (fade * (kick + bass + pad * chordRight + hatRight));
    }

    return buffer;
}
