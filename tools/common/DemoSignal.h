#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A short, deterministic stereo groove (kick, bass, chords, hats) for
// auditioning the plug-in when no sound file is given.
juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds);
