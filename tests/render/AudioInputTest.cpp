#include "AudioInput.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

namespace
{
    struct AudioInputTest : ::testing::Test
    {
        juce::TemporaryFile temp { ".wav" };
        juce::File file = temp.getFile();

        // Stereo frames whose left sample is the frame's index.
        static std::vector<std::int16_t> numberedFrames (int count)
        {
            std::vector<std::int16_t> samples;
            for (int i = 0; i < count; ++i)
            {
                samples.push_back ((std::int16_t) i);
                samples.push_back ((std::int16_t) -i);
            }
            return samples;
        }

        // Reads everything in blocks of `block` frames; returns the frames read.
        static std::vector<float> readAll (AudioInput& input, int block)
        {
            std::vector<float> left;
            juce::AudioBuffer<float> buffer (input.numChannels(), block);
            while (const int n = input.read (buffer, block))
                for (int i = 0; i < n; ++i)
                    left.push_back (buffer.getSample (0, i));
            return left;
        }
    };
}

TEST_F (AudioInputTest, ReadsAnIntactFileExactlyAndReportsNoMismatch)
{
    writeWavBytes (file, 2, 44100, 1000 * 4, numberedFrames (1000));
    auto input = AudioInput::openFile (file);

    EXPECT_EQ (input->declaredLength(), 1000);
    EXPECT_EQ (input->sampleRate(), 44100.0);
    const auto left = readAll (*input, 300);
    ASSERT_EQ (left.size(), 1000u);
    EXPECT_FLOAT_EQ (left[999] * 32768.0f, 999.0f);
    EXPECT_TRUE (input->headerMismatch().isEmpty());
}

TEST_F (AudioInputTest, StopsWhereTheDataEndsWhenTheHeaderClaimsMore)
{
    // About 2 GB claimed, 1000 frames and half a frame there.
    writeWavBytes (file, 2, 48000, 0x7ffff000u, numberedFrames (1000), 2);
    auto input = AudioInput::openFile (file);

    EXPECT_EQ (input->declaredLength(), 0x7ffff000 / 4);
    const auto left = readAll (*input, 512);
    ASSERT_EQ (left.size(), 1000u);
    EXPECT_FLOAT_EQ (left[999] * 32768.0f, 999.0f);
    EXPECT_EQ (input->framesRead(), 1000);

    const auto note = input->headerMismatch();
    EXPECT_TRUE (note.contains ("holds 1000 frames")) << note;
    EXPECT_TRUE (note.contains ("claims " + juce::String (0x7ffff000 / 4))) << note;
}

TEST_F (AudioInputTest, AHeaderWithoutDataGivesNoFrames)
{
    writeWavBytes (file, 1, 48000, 48000 * 2, {});
    auto input = AudioInput::openFile (file);
    juce::AudioBuffer<float> buffer (1, 64);

    EXPECT_EQ (input->read (buffer, 64), 0);
    EXPECT_EQ (input->read (buffer, 64), 0);
    EXPECT_TRUE (input->headerMismatch().contains ("holds 0 frames"));
}

TEST_F (AudioInputTest, RefusesWhatIsNotMonoOrStereoAudio)
{
    file.replaceWithText ("not a sound file at all");
    EXPECT_THROW (AudioInput::openFile (file), std::runtime_error);

    writeWavBytes (file, 3, 48000, 6 * 10, std::vector<std::int16_t> (30));
    try
    {
        AudioInput::openFile (file);
        FAIL() << "a three-channel file was accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE (std::string (e.what()).find ("3 channels"), std::string::npos) << e.what();
    }
}

TEST (DemoInput, HandsOutTheGrooveInBlocks)
{
    auto input = AudioInput::demo (48000.0, 0.5);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::int64 total = 0;
    float peak = 0.0f;

    while (const int n = input->read (buffer, 4096))
    {
        total += n;
        peak = std::max (peak, buffer.getMagnitude (0, n));
    }

    EXPECT_EQ (total, 24000);
    EXPECT_GT (peak, 0.01f);
    EXPECT_TRUE (input->headerMismatch().isEmpty());
}
