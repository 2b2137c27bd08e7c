#include "AudioInput.h"

#include "DemoSignal.h"

#include <stdexcept>

namespace
{
    // Passes reads through to a file and remembers how many of the bytes
    // asked for were not there: a WAV reader asks for exactly the frames it
    // wants, so any shortfall means the data ended early.
    class ShortfallCountingStream final : public juce::InputStream
    {
    public:
        explicit ShortfallCountingStream (std::unique_ptr<juce::FileInputStream> source)
            : file (std::move (source)) {}

        juce::int64 getTotalLength() override { return file->getTotalLength(); }
        bool isExhausted() override { return file->isExhausted(); }
        juce::int64 getPosition() override { return file->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return file->setPosition (newPosition); }

        int read (void* destination, int bytes) override
        {
            const int got = file->read (destination, bytes);
            missing += bytes - std::max (got, 0);
            return got;
        }

        juce::int64 missingBytes() const noexcept { return missing; }

    private:
        std::unique_ptr<juce::FileInputStream> file;
        juce::int64 missing = 0;
    };

    class FileInput final : public AudioInput
    {
    public:
        FileInput (std::unique_ptr<juce::AudioFormatReader> source, ShortfallCountingStream* stream,
                   bool countsShortfall, const juce::String& fileName)
            : AudioInput (source->sampleRate, (int) source->numChannels, source->lengthInSamples),
              reader (std::move (source)), counter (stream), exactFrames (countsShortfall),
              bytesPerFrame ((juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8))
        {
            name = fileName;
        }

    protected:
        int readFrames (juce::AudioBuffer<float>& destination, juce::int64 start, int frames) override
        {
            const auto missingBefore = counter->missingBytes();

            if (! reader->read (&destination, 0, frames, start, true, true))
                throw std::runtime_error ("cannot read the audio of '" + name.toStdString() + "'");

            if (! exactFrames || bytesPerFrame <= 0)
                return frames;

            // Whole frames only: a frame cut short is not audio.
            const auto missing = counter->missingBytes() - missingBefore;
            const auto lost = (missing + bytesPerFrame - 1) / bytesPerFrame;
            return (int) std::max<juce::int64> (0, frames - lost);
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> reader;
        ShortfallCountingStream* counter;   // owned by the reader
        bool exactFrames;
        juce::int64 bytesPerFrame;
    };

    class DemoInput final : public AudioInput
    {
    public:
        explicit DemoInput (juce::AudioBuffer<float> groove, double sampleRate)
            : AudioInput (sampleRate, groove.getNumChannels(), groove.getNumSamples()), audio (std::move (groove))
        {
            name = "demo groove";
        }

    protected:
        int readFrames (juce::AudioBuffer<float>& destination, juce::int64 start, int frames) override
        {
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                destination.copyFrom (ch, 0, audio, ch, (int) start, frames);
            return frames;
        }

    private:
        juce::AudioBuffer<float> audio;
    };
}

std::unique_ptr<AudioInput> AudioInput::openFile (const juce::File& file)
{
    auto fileStream = std::make_unique<juce::FileInputStream> (file);

    if (fileStream->failedToOpen())
        throw std::runtime_error ("cannot open '" + file.getFullPathName().toStdString() + "'");

    auto* counter = new ShortfallCountingStream (std::move (fileStream));
    std::unique_ptr<juce::AudioFormatReader> reader;
    bool isWav = false;

    {
        juce::WavAudioFormat wav;
        reader.reset (wav.createReaderFor (counter, false));
        isWav = reader != nullptr;
    }

    if (reader == nullptr)
    {
        counter->setPosition (0);
        juce::FlacAudioFormat flac;
        reader.reset (flac.createReaderFor (counter, false));
    }

    if (reader == nullptr)
    {
        delete counter;
        throw std::runtime_error ("cannot read '" + file.getFullPathName().toStdString() + "' as WAV or FLAC audio");
    }

    const auto fileName = file.getFileName().toStdString();

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw std::runtime_error ("'" + fileName + "' has " + std::to_string (reader->numChannels)
                                  + " channels; only mono and stereo are supported");

    if (reader->lengthInSamples <= 0)
        throw std::runtime_error ("'" + fileName + "' holds no audio");

    return std::make_unique<FileInput> (std::move (reader), counter, isWav, file.getFileName());
}

std::unique_ptr<AudioInput> AudioInput::demo (double sampleRate, double seconds)
{
    return std::make_unique<DemoInput> (makeDemoSignal (sampleRate, seconds), sampleRate);
}

int AudioInput::read (juce::AudioBuffer<float>& destination, int maxFrames)
{
    jassert (destination.getNumChannels() == channels && destination.getNumSamples() >= maxFrames);

    const auto wanted = (int) std::min<juce::int64> (maxFrames, declared - position);

    if (ended || wanted <= 0)
        return 0;

    const int got = readFrames (destination, position, wanted);
    position += got;
    ended = got < wanted;
    return got;
}

juce::String AudioInput::headerMismatch() const
{
    if (! ended || position >= declared)
        return {};

    const auto seconds = [this] (juce::int64 frames) { return juce::String ((double) frames / rate, 2) + " s"; };
    return "'" + name + "' holds " + juce::String (position) + " frames (" + seconds (position)
           + ") but its header claims " + juce::String (declared) + " (" + seconds (declared) + ")";
}
