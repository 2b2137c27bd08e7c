/*
 * Encodes float audio as WAV or FLAC, chosen by the destination's extension, through a format
 * writer that streams into a temporary file. The destination is checked before that temporary file
 * exists; blocks are then appended while a running frame count is kept. Finishing closes the
 * format writer first, then reopens the complete file and compares its length, channel count and
 * rate with what was written, so a mismatch stops the file before it is moved into place.
 */
#include "WholeFileWriter.h"

#include <stdexcept>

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

    // Runs the check inside the constructor's initialiser list, so a bad destination throws before
    // `output` is built and creates its temporary file.
    const juce::File& checked (const juce::File& destination, int bitsPerSample)
    {
        WholeFileWriter::checkDestination (destination, bitsPerSample);
        return destination;
    }
}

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

WholeFileWriter::WholeFileWriter (const juce::File& destination, double rate, int channels, int bitsPerSample)
    : sampleRate (rate), numChannels (channels), output (checked (destination, bitsPerSample))
{
    auto format = formatFor (destination);
    auto stream = output.createStream();
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));

    // On a null result the stream still belongs to the unique_ptr, which is why it is released
    // only after this test.
    if (writer == nullptr)
        fail ("cannot write " + juce::String (numChannels) + "-channel " + juce::String (bitsPerSample) + "-bit "
              + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz");

    stream.release();   // the format writer owns it now

    // Creating the format writer may already have written a header, so a failure can show before
    // any audio arrives.
    if (output.writeFailed())
        fail ("writing '" + output.temporaryFile().getFullPathName() + "' failed");
}

void WholeFileWriter::fail (const juce::String& why)
{
    // The format writer owns a stream into the temporary file, so it goes before that file is
    // removed.
    writer.reset();
    output.fail (why);
}

void WholeFileWriter::write (const juce::AudioBuffer<float>& buffer, int numFrames)
{
    jassert (writer != nullptr && buffer.getNumChannels() == numChannels);

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, numFrames) || output.writeFailed())
    {
        writer.reset();
        output.failWriting();
    }

    framesWritten += numFrames;
}

void WholeFileWriter::commit()
{
    finish();
    moveIntoPlace();
}

void WholeFileWriter::finish()
{
    jassert (writer != nullptr);

    // The format writer completes its header as it goes.
    writer.reset();

    output.finish ([this] (const juce::File& finished)
    {
        auto format = formatFor (output.destinationFile());
        std::unique_ptr<juce::AudioFormatReader> check (format->createReaderFor (new juce::FileInputStream (finished), true));

        if (check == nullptr || check->lengthInSamples != framesWritten || (int) check->numChannels != numChannels
            || check->sampleRate != sampleRate)
            throw std::runtime_error ("'" + output.destinationFile().getFileName().toStdString()
                                      + "' does not read back as the audio written");
    });
}
