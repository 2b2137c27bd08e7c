#include "WholeFileOutput.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

// Forwards writes to the file and records whether any write or seek failed,
// and how far into the file data was written. Whoever owns it deletes it; the
// file and the record outlive it.
class WholeFileOutput::CheckedStream final : public juce::OutputStream
{
public:
    CheckedStream (juce::FileOutputStream& target, StreamRecord& outcome) : file (target), record (outcome) {}

    void flush() override { file.flush(); }

    bool setPosition (juce::int64 newPosition) override
    {
        const bool ok = file.setPosition (newPosition);
        record.failed = record.failed || ! ok;
        return ok;
    }

    juce::int64 getPosition() override { return file.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const bool ok = file.write (data, numBytes);
        record.failed = record.failed || ! ok;
        record.end = std::max (record.end, file.getPosition());
        return ok;
    }

private:
    juce::FileOutputStream& file;
    StreamRecord& record;
};

namespace
{
    // The temporary files being written, for the signal handler to remove.
    // A slot is free (0), being filled (1) or holds the path of a file to
    // remove (2); the handler reads only the paths of slots that say 2.
    namespace InProgress
    {
        constexpr int slots = 16;
        constexpr size_t longestPath = 4096;
        std::atomic<int> state[slots] {};
        char paths[slots][longestPath];
        static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

        // The slot holding `file`, or -1 when none is free (the file is then
        // still removed on every failure, only not on a signal).
        int add (const juce::File& file)
        {
            const auto name = file.getFullPathName();
            const char* const path = name.toRawUTF8();
            const size_t length = std::strlen (path);

            if (length >= longestPath)
                return -1;

            for (int slot = 0; slot < slots; ++slot)
            {
                int expected = 0;
                if (state[slot].compare_exchange_strong (expected, 1))
                {
                    std::memcpy (paths[slot], path, length + 1);
                    state[slot].store (2);
                    return slot;
                }
            }
            return -1;
        }

        void release (int slot)
        {
            if (slot >= 0)
                state[slot].store (0);
        }

        // Only async-signal-safe calls. SA_RESETHAND has put the signal's
        // default action back, so raising it again (it is delivered once the
        // handler returns) ends the process as the signal would have.
        void removeAllAndEnd (int signal)
        {
            const int savedErrno = errno;

            for (int slot = 0; slot < slots; ++slot)
                if (state[slot].load() == 2)
                    ::unlink (paths[slot]);

            ::raise (signal);
            errno = savedErrno;
        }
    }
}

void WholeFileOutput::handleSignalsInTools()
{
    std::signal (SIGXFSZ, SIG_IGN);

    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction previous {};
        if (::sigaction (signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;

        struct sigaction action {};
        action.sa_handler = InProgress::removeAllAndEnd;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction (signal, &action, nullptr);
    }
}

WholeFileOutput::WholeFileOutput (const juce::File& target) : destination (target)
{
    temporary = destination.getSiblingFile ("." + destination.getFileName() + ".part").getNonexistentSibling (false);

    // Listed before it exists: from here on a signal removes it.
    signalSlot = InProgress::add (temporary);

    file = std::make_unique<juce::FileOutputStream> (temporary);

    if (file->failedToOpen())
        fail ("cannot write to '" + destination.getParentDirectory().getFullPathName() + "': "
              + file->getStatus().getErrorMessage());
}

WholeFileOutput::~WholeFileOutput()
{
    if (! committed)
        removeTemporary();
}

std::unique_ptr<juce::OutputStream> WholeFileOutput::createStream()
{
    jassert (file != nullptr);
    return std::make_unique<CheckedStream> (*file, record);
}

void WholeFileOutput::removeTemporary()
{
    file.reset();
    temporary.deleteFile();
    // Only now: a signal in between finds a file that is already gone.
    InProgress::release (signalSlot);
    signalSlot = -1;
}

void WholeFileOutput::fail (const juce::String& why)
{
    removeTemporary();
    throw std::runtime_error (why.toStdString());
}

namespace
{
    // Why a write stops short without an error of its own.
    const char* const cutShort = "no room left on the device, or a file-size limit";
}

void WholeFileOutput::failWriting()
{
    // A write that stops short sets no error of its own.
    const bool hasReason = file != nullptr && file->getStatus().failed();
    fail ("writing '" + destination.getFileName() + "' failed: "
          + (hasReason ? file->getStatus().getErrorMessage()
                       : juce::String ("not all of it could be written (") + cutShort + ")"));
}

void WholeFileOutput::commit (const std::function<void (const juce::File&)>& checkFinished)
{
    finish (checkFinished);
    moveIntoPlace();
}

void WholeFileOutput::finish (const std::function<void (const juce::File&)>& checkFinished)
{
    jassert (file != nullptr && ! finished);

    // FileOutputStream::flush writes what it buffers and syncs the file to
    // the disk; a failure shows in its status.
    file->flush();

    if (record.failed || file->getStatus().failed())
        failWriting();

    file.reset();

    if (const auto size = temporary.getSize(); size != record.end)
        fail ("writing '" + destination.getFileName() + "' failed: only " + juce::String (size) + " of "
              + juce::String (record.end) + " bytes reached the file (" + cutShort + ")");

    if (checkFinished)
    {
        try
        {
            checkFinished (temporary);
        }
        catch (const std::runtime_error&)
        {
            removeTemporary();
            throw;
        }
    }

    finished = true;
}

void WholeFileOutput::moveIntoPlace()
{
    jassert (finished && ! committed);

    // rename() replaces the destination in one step: readers see the old
    // file or the new one, never a mixture.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        fail ("cannot move the result to '" + destination.getFullPathName() + "': " + juce::String (std::strerror (errno)));

    committed = true;
    InProgress::release (signalSlot);
    signalSlot = -1;

    // Make the rename itself durable.
    const int folder = ::open (destination.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
}
