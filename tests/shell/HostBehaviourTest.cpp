#include "Torvane.h"

#include <gtest/gtest.h>

#include <cmath>

// What hosts do in practice, at random: prepare at any rate and block size,
// hand over blocks shorter or longer than announced (including empty ones),
// switch between mono and stereo, automate every parameter between blocks,
// release and prepare again, open and close the editor. The output must stay
// finite throughout.

namespace
{
    void runRandomSession (int edition, int seed)
    {
        juce::Random random (seed);
        Torvane processor (edition);
        const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
        const int blockSizes[] = { 1, 16, 333, 512, 2048 };

        for (int session = 0; session < 6; ++session)
        {
            const int channels = random.nextBool() ? 2 : 1;
            const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            ASSERT_TRUE (processor.setBusesLayout (layout));

            const double rate = rates[random.nextInt (6)];
            const int announced = blockSizes[random.nextInt (5)];
            processor.prepareToPlay (rate, announced);
            processor.chain.display.editorShowing = random.nextBool();

            for (int block = 0; block < 12; ++block)
            {
                for (auto* parameter : processor.getParameters())
                    if (random.nextInt (3) == 0)
                        parameter->setValueNotifyingHost (random.nextFloat());

                const int length = random.nextInt (2 * announced + 2);
                juce::AudioBuffer<float> buffer (channels, length);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                        buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * (block % 4 == 3 ? 4.0f : 0.8f));

                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)))
                            << "edition " << edition << " session " << session << " block " << block << " sample " << i;
            }

            if (random.nextBool())
                processor.releaseResources();
        }
    }
}

TEST (HostBehaviour, RandomSessionsKeepTheOutputFinite)
{
    for (int edition : { -1, 0, 1, 2, 3, 4 })
        for (int seed = 1; seed <= 3; ++seed)
            runRandomSession (edition, seed * 7 + edition);
}
