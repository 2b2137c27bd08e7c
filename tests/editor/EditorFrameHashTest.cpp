#include "EditorFixture.h"

#include "EditorFonts.h"
#include "GoldenText.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

// Every edition's editor driven through a fixed sequence of display ticks
// (music with a beat, knob moves, a section switched off and on again, a
// pause), each tick's repaint drawn into one picture as a window would, and
// the picture's pixels hashed after every tick and compared with stored
// hashes. Any change to what the editor draws shows here, down to one bit of
// one pixel. After an intended change to the drawing, regenerate the table with
//     VELMAR_UPDATE_GOLDEN=1 build/tests/editor/editor_tests --gtest_filter='EditorFrameHashes*'
// and look at the pictures before committing it.
//
// Text is drawn with the machine's fonts, so the table names the face it was
// made with; on a machine with another face the comparison is skipped.

namespace
{
    struct Setup
    {
        const char* name;
        int edition, width, height;
    };

    void PrintTo (const Setup& s, std::ostream* os)   { *os << s.name; }

    const Setup setups[] = {
        { "Master1200", fullEdition, 1200, 400 }, { "Master1920", fullEdition, 1920, 640 },
        { "Gorm", gormEdition, 330, 440 },        { "Vessa", vessaEdition, 330, 440 },
        { "Lumo", lumoEdition, 330, 440 },        { "Krisp", krispEdition, 330, 440 },
        { "Mireth", mirethEdition, 330, 440 },
    };

    constexpr int numTicks = 150;

    std::uint64_t fnv1a (const juce::Image& image)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        Fnv1a hash;

        for (int y = 0; y < pixels.height; ++y)
            hash.add (pixels.getLinePointer (y), (size_t) (pixels.width * pixels.pixelStride));

        return hash.hash;
    }

    // The music the display sees on tick i: a level that swells and falls
    // with a beat at 128 bpm, moving bands, a waveform history that scrolls,
    // a short pause (no new snapshot) and an input over now and then.
    void publishTick (EditorRig& rig, int i)
    {
        if (i >= 96 && i < 112)
            return;

        auto& s = rig.snapshot();
        const float t = (float) i / 60.0f;
        const float beat = std::fmod (t * 128.0f / 60.0f, 1.0f);
        const float swell = 0.5f + 0.5f * std::sin (1.3f * t);

        s.level = (0.02f + 0.2f * swell) * (0.6f + 0.4f * std::exp (-6.0f * beat));
        s.lowBand = 0.06f * std::exp (-5.0f * beat) + 0.01f;
        s.midBand = (i % 37 == 5) ? 0.2f : 0.015f + 0.01f * swell;
        s.highBand = 0.004f + 0.03f * swell;
        s.beatPhase = i < 60 ? beat : -1.0f;
        s.tempo = i < 60 ? 128.0f : 0.0f;

        constexpr int size = DisplaySnapshot::historySize;
        const int count = 48 * (i + 1);

        for (int k = count - 48; k < count; ++k)
            s.history[(size_t) (k % size)] = 0.6f * swell * std::sin (0.19f * (float) k) * std::sin (0.011f * (float) k);

        s.historyCount = count;

        if (i % 41 == 20)
            s.inputOver = true;

        rig.processor.chain.limiterReduction = 0.3f * swell * swell;
        s.sequence.fetch_add (1);
    }

    // The knobs and switches the user moves on tick i.
    void moveControls (EditorRig& rig, int i)
    {
        auto setAll = [&rig] (auto&& idOf, float value)
        {
            for (const auto& row : sectionTable)
                if (auto* parameter = rig.processor.parameters.getParameter (idOf (row)))
                    parameter->setValueNotifyingHost (value);
        };

        const auto knob = [] (const SectionInfo& row) { return row.knobId; };
        const auto enable = [] (const SectionInfo& row) { return row.enableId; };

        if (i == 0)
        {
            setAll (knob, 0.7f);
            setAll (enable, 1.0f);

            if (auto* limiter = rig.processor.parameters.getParameter (ParameterIds::limiterEnabled))
                limiter->setValueNotifyingHost (1.0f);
        }
        else if (i == 50)
            setAll (knob, 0.35f);
        else if (i == 70)
            setAll (enable, 0.0f);
        else if (i == 85)
            setAll (enable, 1.0f);
        else if (i == 120)
            setAll (knob, 1.0f);
        else if (i == 140)
            setAll (knob, 0.0f);
    }

    // The hash of the window's picture after each tick of the sequence.
    std::vector<std::uint64_t> frameHashes (const Setup& setup)
    {
        EditorRig rig (setup.edition);
        rig.editor->setSize (setup.width, setup.height);
        rig.editor->random.setSeed (2026);

        // A fixed clock, so the time steps are the same on every run.
        rig.now = 1.0e6;
        rig.editor->lastTickMs = rig.now;

        auto& repaints = rig.recordRepaints();
        juce::Image window (juce::Image::ARGB, setup.width, setup.height, true);
        std::vector<std::uint64_t> hashes;

        for (int i = 0; i < numTicks; ++i)
        {
            moveControls (rig, i);
            publishTick (rig, i);
            repaints.areas.clear();
            rig.tick();

            juce::RectangleList<int> dirty;

            if (i == 0)
                dirty.add (window.getBounds());

            for (const auto& area : repaints.areas)
                dirty.add (area.isEmpty() ? window.getBounds() : area);

            if (! dirty.isEmpty())
            {
                juce::Graphics g (window);
                g.reduceClipRegion (dirty);
                rig.editor->paintEntireComponent (g, false);
            }

            hashes.push_back (fnv1a (window));
        }

        // And the last state drawn whole, into a fresh picture.
        juce::Image whole (juce::Image::ARGB, setup.width, setup.height, true);
        {
            juce::Graphics g (whole);
            rig.editor->paintEntireComponent (g, false);
        }
        hashes.push_back (fnv1a (whole));
        return hashes;
    }

    juce::File tableFile (const Setup& setup)
    {
        return juce::File (VELMAR_EDITOR_GOLDEN_DIR).getChildFile (juce::String ("frames-") + setup.name + ".txt");
    }

    std::string describe (const std::vector<std::uint64_t>& hashes)
    {
        std::ostringstream text;
        text << "font " << arialFaceName() << "\n";
        char line[64];

        for (size_t i = 0; i < hashes.size(); ++i)
        {
            std::snprintf (line, sizeof (line), "%zu %016llx\n", i, (unsigned long long) hashes[i]);
            text << line;
        }

        return text.str();
    }

    class EditorFrameHashes : public ::testing::TestWithParam<Setup> {};
}

TEST_P (EditorFrameHashes, EveryFrameMatchesTheStoredHash)
{
    const auto& setup = GetParam();
    const auto actual = describe (frameHashes (setup));
    const auto file = tableFile (setup);

    if (updatingGolden())
    {
        ASSERT_TRUE (file.replaceWithText (actual, false, false, "\n"));
        GTEST_SKIP() << "regenerated " << file.getFullPathName();
    }

    ASSERT_TRUE (file.existsAsFile()) << "no stored hashes " << file.getFullPathName();
    const auto difference = firstDifferentLine (file.loadFileAsString().toStdString(), actual);

    if (difference.line == 1)
        GTEST_SKIP() << "the hashes were made with '" << difference.expected << "', this machine draws text with '"
                     << difference.actual << "'";

    // Line 2 holds frame 0; the last frame is the whole paint after the ticks.
    if (difference.line != 0)
        ADD_FAILURE() << "frame " << difference.line - 2 << " (of " << numTicks << " ticks, then a whole paint) differs: expected '"
                      << difference.expected << "', got '" << difference.actual << "'";
}

INSTANTIATE_TEST_SUITE_P (Editions, EditorFrameHashes, ::testing::ValuesIn (setups),
                          [] (const auto& info) { return std::string (info.param.name); });
