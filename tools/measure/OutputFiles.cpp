/*
 * Writes tables as CSV and audio as float WAV, and reads audio back in. Paths are checked before a
 * writer is created, so common mistakes end in a clear message. The writers work in two stages,
 * finishing the contents first and then moving the file into place, and writeResults() relies on
 * that to keep its two files together.
 */
#include "OutputFiles.h"

#include "WholeFileOutput.h"
#include "WholeFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>

void checkWritable (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    // The folder case comes first so that it gets its own message, not the one about write access.
    if (file.isDirectory())
        throw CommandLineFailure { "cannot write '" + file.getFullPathName() + "': it is a folder", 2 };
    if (! folder.isDirectory())
        throw CommandLineFailure { "cannot write '" + file.getFullPathName() + "': folder '"
                                   + folder.getFullPathName() + "' does not exist", 2 };
    if (! folder.hasWriteAccess() || (file.exists() && ! file.hasWriteAccess()))
        throw CommandLineFailure { "cannot write '" + file.getFullPathName() + "': no write access", 2 };
}

namespace
{
    void printCsv (juce::OutputStream& stream, const Table& table)
    {
        juce::StringArray header;
        for (const auto& name : table.columns)
            header.add (name);
        stream << header.joinIntoString (",") << "\n";

        for (const auto& row : table.rows)
        {
            juce::StringArray cells;
            for (const double value : row)
            {
                // NaN and infinity leave the text empty, so the cell is blank but the row keeps
                // its number of commas.
                char text[32] = {};
                if (std::isfinite (value))
                    std::snprintf (text, sizeof (text), "%.9g", value);
                cells.add (text);
            }
            stream << cells.joinIntoString (",") << "\n";
        }
    }
}

void writeResults (const juce::File& csvFile, const Table& table,
                   const juce::File& audioFile, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    checkWritable (csvFile);
    WholeFileOutput csv (csvFile);
    printCsv (*csv.createStream(), table);
    csv.finish();

    std::optional<WholeFileWriter> wav;
    // A default-constructed File means that no audio is wanted, and `wav` then stays empty.
    if (audioFile != juce::File())
    {
        checkWritable (audioFile);
        wav.emplace (audioFile, sampleRate, audio.getNumChannels(), 32);
        wav->write (audio, audio.getNumSamples());
        wav->finish();
    }

    // Nothing moves until both files are finished: an exception while the WAV is written leaves
    // before this line, with the CSV not yet in place.
    csv.moveIntoPlace();
    if (wav)
        wav->moveIntoPlace();
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    checkWritable (file);
    WholeFileWriter writer (file, sampleRate, audio.getNumChannels(), 32);
    writer.write (audio, audio.getNumSamples());
    writer.commit();
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw CommandLineFailure { "input file '" + file.getFullPathName() + "' does not exist", 1 };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // The upper limit of 1073741824 samples keeps the length within an int for the cast below.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 30))
        throw CommandLineFailure { "cannot read '" + file.getFullPathName() + "' as WAV or FLAC audio", 1 };

    // Set only once the file has opened and passed the checks, so a failure up to here leaves the
    // caller's value alone.
    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        throw CommandLineFailure { "cannot read the audio of '" + file.getFullPathName() + "'", 1 };
    return audio;
}
