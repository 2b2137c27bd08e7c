#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Writes a file so that it appears whole or not at all. The bytes go to a
// hidden temporary file beside the destination through a stream that checks
// every write; commit() writes out what is buffered, checks that the file on
// disk holds every byte that was written (a write cut short on a full disk
// sets no error of its own), syncs it to the disk and only then renames it
// over the destination. Any failure, destruction before commit(), or a
// signal that ends the tool (see handleSignalsInTools) removes the
// temporary file.
class WholeFileOutput
{
public:
    // Throws std::runtime_error with a one-line reason when the temporary
    // file cannot be created.
    explicit WholeFileOutput (const juce::File& destination);
    ~WholeFileOutput();

    WholeFileOutput (const WholeFileOutput&) = delete;
    WholeFileOutput& operator= (const WholeFileOutput&) = delete;

    // A stream into the temporary file, for the caller or a format writer to
    // own; it must be gone before commit().
    std::unique_ptr<juce::OutputStream> createStream();

    // Whether any write or seek so far has failed.
    bool writeFailed() const noexcept { return record.failed; }

    // Throws std::runtime_error, after removing the temporary file, when the
    // file is not complete or cannot be moved into place; the destination is
    // then left as it was. `checkFinished`, when given, sees the complete
    // temporary file before it moves and refuses it by throwing
    // std::runtime_error. The same as finish() then moveIntoPlace().
    void commit (const std::function<void (const juce::File&)>& checkFinished = {});

    // The two steps of commit(), for a tool that writes several files and
    // moves none of them until all are complete: finish() does every check
    // and syncs the file to the disk, moveIntoPlace() renames it.
    void finish (const std::function<void (const juce::File&)>& checkFinished = {});
    void moveIntoPlace();

    // Removes the temporary file and throws std::runtime_error with `why`.
    [[noreturn]] void fail (const juce::String& why);

    // A failure to write, in one line, with the reason the system gave if any.
    [[noreturn]] void failWriting();

    const juce::File& destinationFile() const noexcept { return destination; }
    const juce::File& temporaryFile() const noexcept { return temporary; }

    // For a tool's main(), before it writes anything: a file-size limit makes
    // writes fail (with an error the tool reports) rather than killing the
    // process halfway through a file; and SIGINT, SIGTERM or SIGHUP remove
    // every temporary file in progress, then end the process as the signal
    // would have. Signals the tool was started with ignored stay ignored.
    static void handleSignalsInTools();

private:
    class CheckedStream;

    struct StreamRecord
    {
        bool failed = false;
        juce::int64 end = 0;
    };

    juce::File destination, temporary;
    std::unique_ptr<juce::FileOutputStream> file;
    StreamRecord record;
    int signalSlot = -1;
    bool finished = false, committed = false;

    void removeTemporary();
};
