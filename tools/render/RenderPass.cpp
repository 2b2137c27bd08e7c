/*
 * Streams the input through the plug-in in blocks of at most blockSize frames and collects the
 * measurements in a Result. One buffer serves each block from start to end: it is read, measured,
 * processed in place, trimmed of latency, checked, measured again, rounded and written. That order
 * matters, since every later step sees what the earlier ones left in the buffer.
 */
#include "RenderPass.h"

#include "OutputCheck.h"
#include "SixteenBitRounding.h"

RenderPass::Result RenderPass::run (AudioInput& input, juce::AudioProcessor* plugin, int latency,
                                    WholeFileWriter* output, const std::function<void (juce::int64)>& progress) const
{
    const int numChannels = input.numChannels();
    Result result;
    result.sampleRate = input.sampleRate();
    result.numChannels = numChannels;
    result.input = std::make_unique<SignalMeter> (numChannels, input.sampleRate());
    result.output = std::make_unique<SignalMeter> (numChannels, input.sampleRate());

    OutputCheck outputCheck (bits != 32);
    SixteenBitRounding rounding (dither);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 toDrop = latency, tailLeft = latency;

    while (true)
    {
        // The tail relies on this: after a short read, the frames behind it must be silence, not
        // the previous block's processed samples.
        block.clear();
        int n = input.read (block, blockSize);
        result.input->add (block, 0, n);
        result.inputFrames += n;

        // A short read is taken as the end of the input. With 600 input frames, latency 1000 and
        // blocks of 512, the blocks hold 512, 88 + 424 silent, 512 silent and 64 silent frames.
        if (n < blockSize)
        {
            // Past the end of the input: silence until the tail is out.
            const auto tail = (int) std::min<juce::int64> (blockSize - n, tailLeft);
            tailLeft -= tail;
            n += tail;
        }

        if (n == 0)
            break;

        midi.clear();
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
        if (plugin != nullptr)
            plugin->processBlock (view, midi);

        // Dropping may span several blocks. In the example above it takes 512 and then 488 frames,
        // which leaves 24 + 512 + 64 = 600, the input's length.
        const auto skip = (int) std::min<juce::int64> (toDrop, n);
        toDrop -= skip;
        const int keep = n - skip;

        if (keep > 0)
        {
            juce::AudioBuffer<float> kept (view.getArrayOfWritePointers(), numChannels, skip, keep);
            // outputFrames is still the position of this block's first kept frame here; it moves
            // on only after the write.
            outputCheck.check (kept, keep, result.outputFrames);
            result.output->add (kept, 0, keep);

            if (output != nullptr)
            {
                if (bits == 16)
                    rounding.process (kept, keep);
                output->write (kept, keep);
            }

            result.outputFrames += keep;
        }

        if (progress)
            progress (result.inputFrames);
    }

    // A header that disagrees with the audio is only noted when some frames were read, but is an
    // error when there were none.
    if (const auto mismatch = input.headerMismatch(); mismatch.isNotEmpty())
    {
        if (result.inputFrames == 0)
            throw std::runtime_error ((mismatch + "; there is no audio to render").toStdString());
        result.headerNote = mismatch + "; rendered what is there";
    }

    result.clippingWarning = outputCheck.clippingWarning (bits);
    return result;
}
