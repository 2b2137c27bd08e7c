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

namespace
{
    // A 16-bit stereo FLAC file in which left sample i is (100 + i % 30000) / 32768
    // (to within the one step the conversion may lose), never near silence:
    // padding shows as a sample that breaks the count.
    juce::MemoryBlock numberedFlac (int frames)
    {
        juce::MemoryBlock bytes;
        juce::AudioBuffer<float> audio (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            audio.setSample (0, i, (float) (100 + i % 30000) / 32768.0f);
            audio.setSample (1, i, -audio.getSample (0, i));
        }
        {
            juce::FlacAudioFormat flac;
            auto* stream = new juce::MemoryOutputStream (bytes, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream, 48000.0, 2, 16, {}, 0));
            if (writer == nullptr)
                delete stream;
            else
                writer->writeFromAudioSampleBuffer (audio, 0, frames);
        }
        return bytes;
    }

    // How many frames from the start are the numbered ones.
    size_t numberedRun (const std::vector<float>& left)
    {
        size_t n = 0;
        while (n < left.size() && std::abs (std::lround (left[n] * 32768.0f) - (100 + (long) (n % 30000))) <= 1)
            ++n;
        return n;
    }
}

// The framework's FLAC reader pads with silence where decoding stops. Cut
// anywhere, a FLAC file hands out exactly the blocks that decode (all of them
// numbered, none padded), whatever the block size read, and says it ended
// early; a whole file reads to its last frame with nothing said.
TEST_F (AudioInputTest, AFlacFileCutShortStopsAfterItsLastWholeBlock)
{
    const int frames = 100000;
    const auto whole = numberedFlac (frames);
    ASSERT_GT (whole.getSize(), 1000u);

    const std::pair<double, int> cases[] = { { 1.0, 512 }, { 1.0, 4096 }, { 0.5, 512 }, { 0.5, 10000 },
                                             { 0.9, 4096 }, { 0.13, 1 }, { 0.999, 700 } };

    for (const auto& [kept, block] : cases)
    {
        const auto bytes = (size_t) ((double) whole.getSize() * kept);
        const juce::File cut = file.withFileExtension ("flac");
        ASSERT_TRUE (cut.replaceWithData (whole.getData(), bytes));

        auto input = AudioInput::openFile (cut);
        EXPECT_EQ (input->declaredLength(), frames);
        const auto left = readAll (*input, block);
        cut.deleteFile();

        EXPECT_EQ (numberedRun (left), left.size()) << kept << ": silence handed out as audio";

        if (kept == 1.0)
        {
            EXPECT_EQ (left.size(), (size_t) frames);
            EXPECT_TRUE (input->headerMismatch().isEmpty()) << input->headerMismatch();
            continue;
        }

        // The frames that decode, as a plain read of the cut file shows them
        // before its padding.
        std::unique_ptr<juce::AudioFormatReader> plain (juce::FlacAudioFormat().createReaderFor (
            new juce::MemoryInputStream (whole.getData(), bytes, false), true));
        ASSERT_NE (plain, nullptr);
        juce::AudioBuffer<float> all (2, frames);
        plain->read (&all, 0, frames, 0, true, true);
        const auto decodable = numberedRun (std::vector<float> (all.getReadPointer (0), all.getReadPointer (0) + frames));

        EXPECT_EQ (left.size(), decodable) << kept << ", blocks of " << block;
        EXPECT_LT (left.size(), (size_t) frames);
        EXPECT_TRUE (input->headerMismatch().contains ("holds " + juce::String ((int) left.size()) + " frames"))
            << input->headerMismatch();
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
