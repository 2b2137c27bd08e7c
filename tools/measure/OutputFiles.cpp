#include "OutputFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    // Writes through a hidden file next to the destination, then moves it into place.
    template <typename WriteTo>
    void writeWhole (const juce::File& file, WriteTo&& writeTo)
    {
        checkWritable (file);
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
        {
            auto stream = temporary.getFile().createOutputStream();
            if (stream == nullptr || stream->failedToOpen())
                throw CommandLineFailure { "cannot write '" + file.getFullPathName() + "'", 1 };
            writeTo (std::move (stream));
        }
        if (! temporary.overwriteTargetFileWithTemporary())
            throw CommandLineFailure { "cannot move the result to '" + file.getFullPathName() + "'", 1 };
    }
}

void checkWritable (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    if (file.isDirectory())
        throw CommandLineFailure { "cannot write '" + file.getFullPathName() + "': it is a folder", 2 };
    if (! folder.isDirectory())
        throw CommandLineFailure { "cannot write '" + file.getFullPathName() + "': folder '"
                                   + folder.getFullPathName() + "' does not exist", 2 };
    if (! folder.hasWriteAccess() || (file.exists() && ! file.hasWriteAccess()))
        throw CommandLineFailure { "cannot write '" + file.getFullPathName() + "': no write access", 2 };
}

void writeCsv (const juce::File& file, const Table& table)
{
    writeWhole (file, [&] (std::unique_ptr<juce::FileOutputStream> stream)
    {
        juce::StringArray header;
        for (const auto& name : table.columns)
            header.add (name);
        *stream << header.joinIntoString (",") << "\n";

        for (const auto& row : table.rows)
        {
            juce::StringArray cells;
            for (const double value : row)
            {
                char text[32] = {};
                if (std::isfinite (value))
                    std::snprintf (text, sizeof (text), "%.9g", value);
                cells.add (text);
            }
            *stream << cells.joinIntoString (",") << "\n";
        }

        stream->flush();
        if (stream->getStatus().failed())
            throw CommandLineFailure { "writing '" + file.getFullPathName() + "' failed", 1 };
    });
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    writeWhole (file, [&] (std::unique_ptr<juce::FileOutputStream> stream)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> out (std::move (stream));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (out.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
            throw CommandLineFailure { "cannot write a float WAV at " + juce::String (sampleRate) + " Hz", 1 };
        out.release();   // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            throw CommandLineFailure { "writing '" + file.getFullPathName() + "' failed", 1 };
    });
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw CommandLineFailure { "input file '" + file.getFullPathName() + "' does not exist", 1 };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 30))
        throw CommandLineFailure { "cannot read '" + file.getFullPathName() + "' as WAV or FLAC audio", 1 };

    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        throw CommandLineFailure { "cannot read the audio of '" + file.getFullPathName() + "'", 1 };
    return audio;
}
