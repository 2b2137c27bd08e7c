#include "WholeFileOutput.h"
#include "WholeFileWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

//==============================================================================
// The byte writer under the audio one, as the CSV tables and PNG frames use it.
TEST_F (WholeFileWriterTest, BytesAppearWholeOnlyWhenMovedIntoPlace)
{
    const auto destination = folder.getChildFile ("table.csv");
    const std::string text = "frequency_hz,level_dbfs\n1000,-3\n";
    {
        WholeFileOutput output (destination);
        *output.createStream() << text.c_str();
        output.finish();
        EXPECT_FALSE (destination.exists()) << "visible before it was moved";
        output.moveIntoPlace();
    }
    EXPECT_EQ (destination.loadFileAsString().toStdString(), text);
    EXPECT_EQ (filesInFolder().size(), 1);

    {
        WholeFileOutput output (destination);
        *output.createStream() << "half a table";
        output.finish();
    }
    EXPECT_EQ (destination.loadFileAsString().toStdString(), text) << "finished but never moved, yet it replaced the file";
    EXPECT_EQ (filesInFolder().size(), 1) << "a temporary file was left behind";
}

// A write cut short sets no error of its own: however the bytes arrive (many
// small writes that the stream buffers, one write larger than the room, or
// writes that end exactly at the limit before one more), the file must not
// appear and the old one must stay.
TEST_F (WholeFileWriterTest, BytesCutShortNeverAppear)
{
    const auto destination = folder.getChildFile ("table.csv");
    const std::pair<size_t, int> writes[] = { { 100, 120 }, { 12000, 1 }, { 8192, 2 }, { 4096, 3 } };

    for (const auto& [size, count] : writes)
    {
        ASSERT_TRUE (destination.replaceWithText ("the previous table"));
        std::string failure;
        {
            FileSizeLimit limit (8192);
            try
            {
                WholeFileOutput output (destination);
                {
                    const auto stream = output.createStream();
                    const std::string bytes (size, 'x');
                    for (int i = 0; i < count; ++i)
                        stream->write (bytes.data(), bytes.size());
                }
                output.commit();
            }
            catch (const std::runtime_error& e)
            {
                failure = e.what();
            }
        }

        EXPECT_NE (failure.find ("writing 'table.csv' failed"), std::string::npos) << count << " x " << size << ": " << failure;
        EXPECT_EQ (destination.loadFileAsString(), "the previous table");
        EXPECT_EQ (filesInFolder().size(), 1) << "a temporary file was left behind";
    }
}

// A tool ended by SIGINT, SIGTERM or SIGHUP while it writes removes the
// temporary file and still ends by that signal, as a caller expects.
TEST_F (WholeFileWriterTest, ASignalRemovesTheTemporaryFileAndStillEndsTheTool)
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        const auto destination = folder.getChildFile ("out.wav");
        const pid_t child = fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            WholeFileOutput::handleSignalsInTools();
            WholeFileOutput output (destination);
            *output.createStream() << "some of the audio";
            output.createStream()->flush();
            raise (signal);
            _exit (0);   // not reached while the signal ends the process
        }

        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "signal " << signal << ", status " << status;
        EXPECT_EQ (filesInFolder().size(), 0) << "signal " << signal << " left a file behind";
    }
}
