#pragma once

#include "FileRender.h"

#include <vector>

// Renders several files with the same request at once: a worker thread a
// file, up to the number of cores, each with its own plug-in instances. The
// calling thread must be the message thread: it runs the message loop
// meanwhile, for the instances that the workers have it create and destroy.
namespace AlbumRender
{
    // The outcomes in the order of `jobs`, each file finished but not yet in
    // place. When any file fails, no file is kept (the rest are not started)
    // and the first failure in the order of `jobs` is thrown as a
    // CommandLineFailure naming its file.
    std::vector<FileRender::Outcome> renderAll (const FileRender::Request& request,
                                                const std::vector<FileRender::Job>& jobs);

    // The number of worker threads for `files` files on this machine.
    int threadsFor (int files);

    // The table of an album's figures, one line a file under a heading.
    juce::String table (const std::vector<FileRender::Outcome>& outcomes, const FileRender::Request& request);
}
