#include "WholeFileWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
    struct WholeFileWriterTest : ::testing::Test
    {
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile();

        void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
        void TearDown() override { folder.deleteRecursively(); }

        juce::Array<juce::File> filesInFolder() const
        {
            return folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        }

        static juce::AudioBuffer<float> ramp (int frames)
        {
            juce::AudioBuffer<float> buffer (2, frames);
            for (int i = 0; i < frames; ++i)
            {
                buffer.setSample (0, i, (float) (i % 100) / 100.0f);
                buffer.setSample (1, i, -(float) (i % 100) / 100.0f);
            }
            return buffer;
        }
    };

    // Lowers the largest file this process may write, as a full disk would
    // stop it; writes past it fail with an error instead of a signal.
    struct FileSizeLimit
    {
        explicit FileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &saved);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            limited.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previousHandler);
        }

        rlimit saved {};
        void (*previousHandler) (int) = nullptr;
    };
}

TEST_F (WholeFileWriterTest, CommitPutsTheWholeFileInPlaceAndNothingElse)
{
    const std::pair<const char*, int> cases[] = { { "out.wav", 16 }, { "out.wav", 24 }, { "out.wav", 32 }, { "out.flac", 24 } };

    for (const auto& [name, bits] : cases)
    {
        const auto destination = folder.getChildFile (name);
        const auto audio = ramp (10000);
        {
            WholeFileWriter writer (destination, 44100.0, 2, bits);
            writer.write (audio, 6000);
            writer.write (audio, 4000);
            EXPECT_FALSE (destination.exists()) << "visible before commit";
            writer.commit();
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (destination));
        ASSERT_NE (reader, nullptr) << name << " " << bits;
        EXPECT_EQ (reader->lengthInSamples, 10000);
        EXPECT_EQ ((int) reader->bitsPerSample, bits);

        juce::AudioBuffer<float> back (2, 10000);
        reader->read (&back, 0, 10000, 0, true, true);
        EXPECT_NEAR (back.getSample (1, 9999), -0.99f, 1.0e-3f);
        EXPECT_EQ (filesInFolder().size(), 1) << "a temporary file was left behind";
        destination.deleteFile();
    }
}

TEST_F (WholeFileWriterTest, GivingUpBeforeCommitLeavesNothing)
{
    const auto destination = folder.getChildFile ("out.wav");
    {
        WholeFileWriter writer (destination, 48000.0, 2, 24);
        writer.write (ramp (1000), 1000);
        EXPECT_TRUE (writer.temporaryFile().existsAsFile());
    }
    EXPECT_EQ (filesInFolder().size(), 0);
}

// With no room left, the tool must fail, remove its temporary file and leave
// an existing file at the destination as it was, whether the room runs out
// during the writes or only when the last buffered data goes out.
TEST_F (WholeFileWriterTest, RunningOutOfRoomFailsAndKeepsTheOldFile)
{
    const auto destination = folder.getChildFile ("out.wav");

    for (const juce::int64 frames : { 48000, 2000 })
    {
        ASSERT_TRUE (destination.replaceWithText ("the previous render"));
        bool failed = false;
        {
            FileSizeLimit limit (8192);   // 2000 24-bit stereo frames need 12 kB
            try
            {
                WholeFileWriter writer (destination, 48000.0, 2, 24);
                const auto audio = ramp (1000);
                for (juce::int64 done = 0; done < frames; done += 1000)
                    writer.write (audio, 1000);
                writer.commit();
            }
            catch (const std::runtime_error&)
            {
                failed = true;
            }
        }

        EXPECT_TRUE (failed) << frames << " frames";
        EXPECT_EQ (destination.loadFileAsString(), "the previous render");
        EXPECT_EQ (filesInFolder().size(), 1) << "a temporary file was left behind";
    }
}

TEST_F (WholeFileWriterTest, RefusesWhatItCannotWrite)
{
    EXPECT_THROW (WholeFileWriter::checkDestination (folder.getChildFile ("out.mp3"), 24), std::runtime_error);
    EXPECT_THROW (WholeFileWriter::checkDestination (folder.getChildFile ("out.flac"), 32), std::runtime_error);
    EXPECT_THROW (WholeFileWriter::checkDestination (folder.getChildFile ("missing/out.wav"), 24), std::runtime_error);
    EXPECT_NO_THROW (WholeFileWriter::checkDestination (folder.getChildFile ("out.flac"), 16));
}
