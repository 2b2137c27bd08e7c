#pragma once

#include "ControlsTestSupport.h"
#include "EditorDesign.h"
#include "SectionTable.h"
#include "VelmarEditor.h"

#include <gtest/gtest.h>

#include <memory>

// One edition's processor with its editor, driven by a fake clock and drawn
// into images, with no window.
struct EditorRig
{
    explicit EditorRig (int edition)
        : processor (edition, createVelmarEditor),
          editor (static_cast<VelmarEditor*> (processor.createEditor())),
          now (editor->lastTickMs)
    {
        editor->setVisible (true);
    }

    DisplaySnapshot& snapshot() { return processor.chain.display; }

    bool audioRunning = false;

    Dial& sectionDial (int section) { return *editor->dials[(size_t) (section + Dial::firstSectionDial)]; }

    // One display tick, 1/60 s after the previous one; while audioRunning,
    // the audio thread has published a new snapshot before each.
    void tick (bool showing = true)
    {
        if (audioRunning)
            snapshot().sequence.fetch_add (1);

        now += 1000.0 / 60.0;
        editor->tick (now, showing);
    }

    void tickFor (double milliseconds)
    {
        for (const double end = now + milliseconds; now + 1.0e-6 < end;)
            tick();
    }

    // What the audio thread would publish after one chunk.
    void publish (float level, float low = 0.0f, float mid = 0.0f, float high = 0.0f,
                  float beatPhase = -1.0f, float tempo = 0.0f)
    {
        auto& s = snapshot();
        s.level = level;
        s.lowBand = low;
        s.midBand = mid;
        s.highBand = high;
        s.beatPhase = beatPhase;
        s.tempo = tempo;
        s.sequence.fetch_add (1);
    }

    // Starts recording the editor's repaint requests from here on.
    RepaintRecorder& recordRepaints()
    {
        auto& recorder = ::recordRepaints (*editor);
        recorder.areas.clear();
        return recorder;
    }

    void setParameter (const char* id, float normalised)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }

    // The editor's own pixels (no child controls), optionally only inside clip.
    juce::Image render (juce::Rectangle<int> clip = {})
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);

        if (! clip.isEmpty())
            g.reduceClipRegion (clip);

        editor->paint (g);
        return image;
    }

    Torvane processor;
    std::unique_ptr<VelmarEditor> editor;
    double now;
};

inline constexpr int fullEdition = -1;
inline constexpr int gormEdition = 0;
inline constexpr int vessaEdition = 1;
inline constexpr int lumoEdition = 2;
inline constexpr int krispEdition = 3;
inline constexpr int mirethEdition = 4;

// Whether two images have the same pixels inside area.
inline bool sameInside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// The colour of a pixel of src drawn over dst at opacity a.
inline juce::Colour over (juce::Colour dst, juce::Colour src, float a)
{
    return dst.overlaidWith (src.withMultipliedAlpha (a));
}
