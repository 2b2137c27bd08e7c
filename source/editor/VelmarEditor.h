#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's window. Its controls are nested classes, each defined in its
// own header under source/controls (Dial.h, Fader.h, LimiterSwitch.h,
// MetalLook.h), which need this class to be complete before they can be
// defined out of line.
class VelmarEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    class Dial;           // rotary section or gain dial
    class Fader;          // vertical limiter fader
    class LimiterSwitch;  // illuminated limiter push switch
    class MetalLook;      // look-and-feel shared by dials and faders
};
