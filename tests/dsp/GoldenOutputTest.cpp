/*
 * Renders a repeatable test signal through the chain of each edition and compares a text
 * description of the result with a stored file. The parameterised test runs once per edition:
 * render builds and drives the chain, describe turns the output into a hash and sampled values,
 * and the text is then either compared or written as the new golden file. Input, seed, block
 * lengths and the moments of parameter changes all shape the result, so altering any of them calls
 * for new files.
 */
#include "ChainFixture.h"
#include "GoldenText.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// The rendered output of each edition's chain for a fixed input and a fixed
// sequence of parameter moves, against stored golden values. Any change to
// the sound shows here. After an intended change, regenerate the files with
//     VELMAR_UPDATE_GOLDEN=1 build/tests/dsp/dsp_tests --gtest_filter='Editions/Golden*'
// and review the difference.

namespace
{
    struct Edition
    {
        const char* name;
        int slot;           // the single section's slot, or -1 for the full chain
    };

    // GoogleTest finds this by its name and prints the edition's name in messages; otherwise it
    // would dump the bytes of the struct, including a pointer.
    void PrintTo (const Edition& e, std::ostream* os)   { *os << e.name; }

    const Edition editions[] = {
        { "Gorm", Slot::gorm }, { "Mireth", Slot::mireth }, { "Vessa", Slot::vessa },
        { "Lumo", Slot::lumo }, { "Krisp", Slot::krisp }, { "Master", -1 },
    };

    // Hashes the raw sample bytes, channel 0 first, so even a change in the last bit or in the
    // sign of a zero gives another hash.
    std::uint64_t fnv1a (const juce::AudioBuffer<float>& buffer)
    {
        Fnv1a hash;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            hash.add (buffer.getReadPointer (ch), sizeof (float) * (size_t) buffer.getNumSamples());
        return hash.hash;
    }

    // Returns 8192 stereo samples processed in place. The parameters and limiter atomics are
    // declared before the chain because it keeps pointers to them and must be destroyed first.
    juce::AudioBuffer<float> render (const Edition& edition)
    {
        ChainParameters parameters;
        std::atomic<float> limiterOn { 1.0f }, threshold { -4.0f }, release { 60.0f };
        SignalChain chain { edition.slot < 0 };

        if (edition.slot < 0)
        {
            parameters.bindAll (chain);
            chain.limiterEnabled = &limiterOn;
            chain.limiterThreshold = &threshold;
            chain.limiterRelease = &release;
            parameters.value[Slot::inputGain] = 3.0f;
            for (int s = Slot::gorm; s <= Slot::krisp; ++s)
                parameters.value[(size_t) s] = 0.45f;
        }
        else
        {
            parameters.bindSection (chain, edition.slot);
            // The other slots stay unbound here, so later writes to their values do not reach the
            // chain.
            parameters.value[(size_t) edition.slot] = 0.6f;
        }

        chain.prepare (44100.0, 512, 2);

        const int length = 8192;
        juce::AudioBuffer<float> output (2, length);
        // The noise is drawn for all of channel 0 and then channel 1; swapping the loops would
        // change the input and with it every golden file.
        juce::Random random (2026);
        // The second channel's sine runs at 1.5 times the frequency of the first. The noise is
        // mostly within 0.025 of zero but rises to 0.25 for 60 samples in every 2205, which is
        // each 50 ms at 44.1 kHz, to give the chain transients.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                output.setSample (ch, i, 0.4f * std::sin (0.013f * (float) i * (1.0f + 0.5f * (float) ch))
                                          + (i % 2205 < 60 ? 0.5f : 0.05f) * (random.nextFloat() - 0.5f));

        // Blocks of varied length, with the amounts and gains moving between them.
        int start = 0, block = 0;
        // One round of six blocks is 2430 samples. The 1024 is longer than the 512 given to
        // prepare, and the 5 is very short; the last block is cut to the 13 samples left.
        const int lengths[] = { 512, 300, 77, 512, 1024, 5 };
        while (start < length)
        {
            const int n = std::min (lengths[block % 6], length - start);
            // The view shares the memory of the output buffer, so the input is replaced block by
            // block without a copy.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
            chain.processBlock (view, nullptr);
            start += n;
            ++block;

            // After 889 samples the amounts rise from 0.45 to 0.675 in the full chain and from 0.6
            // to 0.9 in a single section; unbound ones stay at 0.
            if (block == 3)
                for (int s = Slot::gorm; s <= Slot::krisp; ++s)
                    parameters.value[(size_t) s] = parameters.value[(size_t) s] * 1.5f;
            // After 2430 samples the output gain drops, which reaches just the full chain, and
            // Mireth is switched off, which affects the full chain and Mireth's own edition.
            if (block == 6)
            {
                parameters.value[Slot::outputGain] = -2.0f;
                parameters.enable[Slot::mireth] = 0.0f;
            }
        }
        return output;
    }

    juce::File goldenFile (const Edition& edition)
    {
        return juce::File (VELMAR_GOLDEN_DIR).getChildFile (juce::String (edition.name) + ".txt");
    }

    // The hash of every sample, then every 32nd sample of each channel as an
    // exact hexadecimal float so that a difference can be located.
    std::string describe (const juce::AudioBuffer<float>& output)
    {
        std::ostringstream text;
        text << "fnv1a " << std::hex << fnv1a (output) << "\n";
        char line[64];
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = 0; i < output.getNumSamples(); i += 32)
            {
                // The %a format writes the value exactly, and widening a float to double loses
                // nothing, so equal text means equal samples. Each channel gives 256 lines.
                std::snprintf (line, sizeof (line), "%d %d %a\n", ch, i, (double) output.getSample (ch, i));
                text << line;
            }
        return text.str();
    }

    class GoldenOutput : public ::testing::TestWithParam<Edition> {};
}

TEST_P (GoldenOutput, MatchesTheStoredRendering)
{
    const auto& edition = GetParam();
    const auto actual = describe (render (edition));
    const auto file = goldenFile (edition);

    if (updatingGolden())
    {
        // The fixed line ending keeps the files identical whichever platform regenerates them.
        ASSERT_TRUE (file.replaceWithText (actual, false, false, "\n"));
        // Skipping keeps a regenerating run from counting as a passed comparison.
        GTEST_SKIP() << "regenerated " << file.getFullPathName();
    }

    // Stops here when the file is missing, since loading it would give an empty text and a
    // misleading difference.
    ASSERT_TRUE (file.existsAsFile()) << "no golden file " << file.getFullPathName();
    const auto difference = firstDifferentLine (file.loadFileAsString().toStdString(), actual);

    if (difference.line != 0)
        ADD_FAILURE() << "first difference at line " << difference.line << ": expected '" << difference.expected
                      << "', got '" << difference.actual << "'";
}

// The edition's name becomes the end of the test name, so one edition can be selected with a
// filter. Names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Editions, GoldenOutput, ::testing::ValuesIn (editions),
                          [] (const auto& info) { return std::string (info.param.name); });
