#include "AudioInput.h"

#include "DemoSignal.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace
{
    // Passes reads through to a file and remembers how many of the bytes
    // asked for were not there (a WAV reader asks for exactly the frames it
    // wants, so any shortfall means the data ended early), and whether anyone
    // looked for more once there was none (a FLAC decoder does so only when a
    // frame it needs is not all there).
    class ShortfallCountingStream final : public juce::InputStream
    {
    public:
        explicit ShortfallCountingStream (std::unique_ptr<juce::FileInputStream> source)
            : file (std::move (source)) {}

        juce::int64 getTotalLength() override { return file->getTotalLength(); }
        juce::int64 getPosition() override { return file->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return file->setPosition (newPosition); }

        bool isExhausted() override
        {
            const bool exhausted = file->isExhausted();
            ranDry = ranDry || exhausted;
            return exhausted;
        }

        int read (void* destination, int bytes) override
        {
            const int got = file->read (destination, bytes);
            missing += bytes - std::max (got, 0);
            ranDry = ranDry || (bytes > 0 && got <= 0);
            return got;
        }

        juce::int64 missingBytes() const noexcept { return missing; }
        bool hasRunDry() const noexcept { return ranDry; }
        void forgetRunningDry() noexcept { ranDry = false; }

    private:
        std::unique_ptr<juce::FileInputStream> file;
        juce::int64 missing = 0;
        bool ranDry = false;
    };

    // How a file's reader shows where its audio really ends.
    struct EndCheck
    {
        // WAV: the shortfall in whole frames of this many bytes.
        juce::int64 bytesPerFrame = 0;
        // FLAC: frames of this many samples (1 when they vary), read so that
        // no piece crosses a frame boundary; 0 when the length was not
        // stated (so it was found by decoding everything) or the stream
        // information is not where the format puts it.
        int flacFrameLength = 0;
    };

    // The frame length of a FLAC stream whose stream information states its
    // length, from the STREAMINFO block that follows "fLaC"; 0 otherwise.
    int flacFrameLengthOf (juce::InputStream& stream)
    {
        std::uint8_t head[26] = {};
        stream.setPosition (0);
        const bool complete = stream.read (head, (int) sizeof (head)) == (int) sizeof (head);
        stream.setPosition (0);

        if (! complete || std::memcmp (head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0)
            return 0;

        const auto field = [&head] (int from, int bytes)
        {
            std::uint64_t value = 0;
            for (int i = 0; i < bytes; ++i)
                value = (value << 8) | head[from + i];
            return value;
        };

        const auto shortest = field (8, 2), longest = field (10, 2);
        const auto statedLength = field (18, 8) & 0xfffffffffull;   // 36 bits

        if (statedLength == 0)
            return 0;
        return shortest == longest && shortest >= 16 ? (int) shortest : 1;
    }

    class FileInput final : public AudioInput
    {
    public:
        FileInput (std::unique_ptr<juce::AudioFormatReader> source, ShortfallCountingStream* stream, EndCheck check,
                   const juce::String& fileName)
            : AudioInput (source->sampleRate, (int) source->numChannels, source->lengthInSamples),
              reader (std::move (source)), counter (stream), endCheck (check)
        {
            name = fileName;
        }

    protected:
        int readFrames (juce::AudioBuffer<float>& destination, juce::int64 start, int frames) override
        {
            if (endCheck.flacFrameLength > 0)
                return readFlacFrames (destination, start, frames);

            const auto missingBefore = counter->missingBytes();
            readPiece (destination, 0, start, frames);

            if (endCheck.bytesPerFrame <= 0)
                return frames;

            // Whole frames only: a frame cut short is not audio.
            const auto missing = counter->missingBytes() - missingBefore;
            const auto lost = (missing + endCheck.bytesPerFrame - 1) / endCheck.bytesPerFrame;
            return (int) std::max<juce::int64> (0, frames - lost);
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> reader;
        ShortfallCountingStream* counter;   // owned by the reader
        EndCheck endCheck;

        void readPiece (juce::AudioBuffer<float>& destination, int offset, juce::int64 start, int frames)
        {
            if (! reader->read (&destination, offset, frames, start, true, true))
                throw std::runtime_error ("cannot read the audio of '" + name.toStdString() + "'");
        }

        // The framework's FLAC reader fills with silence wherever decoding
        // stops. It decodes one frame when the first sample of that frame is
        // asked for; read in pieces that never cross a frame boundary, the
        // piece during which the decoder runs out of file starts where the
        // audio ends.
        int readFlacFrames (juce::AudioBuffer<float>& destination, juce::int64 start, int frames)
        {
            const int frameLength = endCheck.flacFrameLength;

            for (int done = 0; done < frames;)
            {
                const auto at = start + done;
                const int piece = (int) std::min<juce::int64> (frames - done, frameLength - at % frameLength);
                readPiece (destination, done, at, piece);

                if (counter->hasRunDry())
                    return done;
                done += piece;
            }
            return frames;
        }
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
    EndCheck check;

    {
        juce::WavAudioFormat wav;
        reader.reset (wav.createReaderFor (counter, false));
        if (reader != nullptr)
            check.bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
    }

    if (reader == nullptr)
    {
        check.flacFrameLength = flacFrameLengthOf (*counter);
        counter->forgetRunningDry();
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

    return std::make_unique<FileInput> (std::move (reader), counter, check, file.getFileName());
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
