/*
 * Writes an audio file so that the destination name only ever receives a complete, checked result.
 * Samples go through a JUCE format writer and CheckedStream into a temporary file beside the
 * destination, and commit() verifies that file and renames it into place. A failure on the way, or
 * destruction without a commit, deletes the temporary file and leaves the destination as it was.
 * Calls run in one order: construct, write() as often as needed, then commit() once.
 */
#include "WholeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

// Forwards the format writer's output to the file and records whether any
// write or seek failed, and how far into the file data was written. The
// format writer owns and deletes it; the record outlives it.
class WholeFileWriter::CheckedStream final : public juce::OutputStream
{
public:
    CheckedStream (juce::FileOutputStream& target, StreamRecord& outcome) : file (target), record (outcome) {}

    // A failed flush does not reach the record; it shows in the file's status, which commit()
    // reads as well.
    void flush() override { file.flush(); }

    bool setPosition (juce::int64 newPosition) override
    {
        const bool ok = file.setPosition (newPosition);
        // Failure sticks: a later call that succeeds does not clear it.
        record.failed = record.failed || ! ok;
        return ok;
    }

    juce::int64 getPosition() override { return file.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const bool ok = file.write (data, numBytes);
        record.failed = record.failed || ! ok;
        // Takes the maximum because a format writer may seek back to update its header. With data
        // up to byte 96044, rewriting the first 44 bytes leaves end at 96044, the size commit()
        // expects.
        record.end = std::max (record.end, file.getPosition());
        return ok;
    }

private:
    juce::FileOutputStream& file;
    StreamRecord& record;
};

namespace
{
    std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
    {
        if (file.hasFileExtension ("wav"))
            return std::make_unique<juce::WavAudioFormat>();
        if (file.hasFileExtension ("flac"))
            return std::make_unique<juce::FlacAudioFormat>();
        return nullptr;
    }
}

// Creates nothing on disk, so it can be called before any rendering is done. The constructor runs
// it again, which is why formatFor() cannot return null further down.
void WholeFileWriter::checkDestination (const juce::File& destination, int bitsPerSample)
{
    if (formatFor (destination) == nullptr)
        throw std::runtime_error ("unsupported output format '" + destination.getFileExtension().toStdString()
                                  + "' (use .wav or .flac)");
    if (bitsPerSample == 32 && destination.hasFileExtension ("flac"))
        throw std::runtime_error ("FLAC holds at most 24 bits");
    if (! destination.getParentDirectory().isDirectory())
        throw std::runtime_error ("output folder '" + destination.getParentDirectory().getFullPathName().toStdString()
                                  + "' does not exist");
}

WholeFileWriter::WholeFileWriter (const juce::File& target, double rate, int channels, int bits)
    : destination (target), sampleRate (rate), numChannels (channels), bitsPerSample (bits)
{
    checkDestination (destination, bitsPerSample);

    // The temporary file shares the destination's folder because rename() works only within one
    // file system. For "mix.wav" it is ".mix.wav.part", or another free name if that one exists,
    // so no existing file is overwritten.
    temporary = destination.getSiblingFile ("." + destination.getFileName() + ".part").getNonexistentSibling (false);

    file = std::make_unique<juce::FileOutputStream> (temporary);

    // A constructor that throws never gets its destructor run, so fail() does the cleaning up
    // itself.
    if (file->failedToOpen())
        fail ("cannot write to '" + destination.getParentDirectory().getFullPathName() + "'");

    auto format = formatFor (destination);
    auto stream = std::make_unique<CheckedStream> (*file, record);
    // createWriterFor() takes ownership of the stream only when it succeeds. The unique_ptr
    // therefore holds on to it until the null test has passed; releasing it sooner would leak it
    // on failure, and never releasing it would delete it twice.
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));

    if (writer == nullptr)
        fail ("cannot write " + juce::String (numChannels) + "-channel " + juce::String (bitsPerSample) + "-bit "
              + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz");

    stream.release();   // the format writer owns it now

    // Creating the writer can already write a header, and a failure there shows in the record.
    if (record.failed)
        fail ("writing '" + temporary.getFullPathName() + "' failed");
}

WholeFileWriter::~WholeFileWriter()
{
    if (committed)
        return;

    // The writer goes first: its stream refers to *file, and it may still write while it is being
    // destroyed. fail() keeps the same order.
    writer.reset();
    file.reset();
    temporary.deleteFile();
}

void WholeFileWriter::fail (const juce::String& why)
{
    writer.reset();
    file.reset();
    temporary.deleteFile();
    throw std::runtime_error (why.toStdString());
}

// Needs the file still open, since the message is built from its status before fail() closes it.
// Once commit() has closed the file it calls fail() directly.
void WholeFileWriter::failWriting()
{
    // A write that stops short sets no error of its own.
    fail ("writing '" + destination.getFileName() + "' failed: "
          + (file->getStatus().failed() ? file->getStatus().getErrorMessage()
                                        : juce::String ("not all of it could be written (no room left on the "
                                                        "device, or a file-size limit)")));
}

void WholeFileWriter::write (const juce::AudioBuffer<float>& buffer, int numFrames)
{
    jassert (writer != nullptr && buffer.getNumChannels() == numChannels);

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, numFrames) || record.failed)
        failWriting();

    // Counts frames, not samples, to compare with the reader's lengthInSamples: one second of 48
    // kHz stereo adds 48000.
    framesWritten += numFrames;
}

void WholeFileWriter::commit()
{
    jassert (writer != nullptr);

    // The format writer completes its header as it goes.
    writer.reset();

    // FileOutputStream::flush writes what it buffers and syncs the file to
    // the disk; a failure shows in its status.
    file->flush();

    if (record.failed || file->getStatus().failed())
        failWriting();

    file.reset();

    // Compares the closed file's size with the farthest byte written, which catches a file cut
    // short without a reported error.
    if (temporary.getSize() != record.end)
        fail ("'" + destination.getFileName() + "' came out " + juce::String (temporary.getSize()) + " bytes long, not "
              + juce::String (record.end));

    {
        // The inner scope closes the reader before the rename. The reader owns the input stream,
        // and passing true has the stream deleted if the file cannot be opened as audio.
        auto format = formatFor (destination);
        std::unique_ptr<juce::AudioFormatReader> check (format->createReaderFor (new juce::FileInputStream (temporary), true));

        if (check == nullptr || check->lengthInSamples != framesWritten || (int) check->numChannels != numChannels
            || check->sampleRate != sampleRate)
            fail ("'" + destination.getFileName() + "' does not read back as the audio written");
    }

    // rename() replaces the destination in one step: readers see the old
    // file or the new one, never a mixture.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        fail ("cannot move the result to '" + destination.getFullPathName() + "': " + juce::String (std::strerror (errno)));

    // Set as soon as the rename succeeds: the result is now in place, so the destructor has
    // nothing left to remove.
    committed = true;

    // Make the rename itself durable.
    const int folder = ::open (destination.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened or synced is not reported as an error, because the finished
    // file already stands under its final name.
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
}
