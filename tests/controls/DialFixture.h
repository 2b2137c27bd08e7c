#pragma once

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>

// One dial of the full edition, set up on a real parameter state inside a
// stand-in editor component, with everything the host hears recorded.
class DialFixture : public ::testing::Test
{
protected:
    static constexpr int mirethDial = 6;  // section-table row 4

    void setUpDial (int dialIndex)
    {
        editor.setBounds (0, 0, 600, 400);
        editor.setVisible (true);
        dial.setBounds (20, 20, 158, 151);
        dial.setupDial (processor.parameters, makeDiscImage (64, juce::Colours::white), dialIndex,
                        { editor, look, sliderAttachment, &enableAttachment, &plateRect });
        log.events.clear();
    }

    ~DialFixture() override { dial.setLookAndFeel (nullptr); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    // Sets a parameter as the host would, then forgets what the host heard.
    void setFromHost (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        log.events.clear();
    }

    float valueOf (const char* id) { auto& p = parameter (id); return p.convertFrom0to1 (p.getValue()); }

    Torvane processor { -1 };
    HostLog log { processor };
    MetalLook look;
    juce::Component editor;
    Dial dial;
    std::unique_ptr<SliderAttachment> sliderAttachment;
    std::unique_ptr<juce::ParameterAttachment> enableAttachment;
    juce::Rectangle<int> plateRect { 300, 40, 80, 60 };
    Pointer mouse { dial };
};

class SectionDialTest : public DialFixture
{
protected:
    SectionDialTest() { setUpDial (mirethDial); }
};

class GainDialTest : public DialFixture
{
protected:
    GainDialTest() { setUpDial (Dial::inputDial); }
};
