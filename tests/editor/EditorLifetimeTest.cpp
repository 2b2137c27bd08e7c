/*
 * Runs the editor together with audio processing. The first test stays on one thread and checks
 * that the display values follow a tone once a tick has marked the editor as showing; the second
 * opens and closes editors while two other threads process audio and restore state. Both feed the
 * processor through processTone, which keeps its position in the caller's counter.
 */
#include "EditorFixture.h"

#include <atomic>
#include <thread>

namespace
{
    // A steady 110 Hz tone at -6 dBFS through the processor, one host block.
    void processTone (Torvane& processor, juce::AudioBuffer<float>& buffer, int& phase)
    {
        // The phase advances once per sample, not per channel, and carries over to the next block.
        // A period is 48000 / 110 = 436.4 samples, so restarting at each block of 512 would put a
        // jump in the tone.
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * (float) phase / 48000.0f));

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
}

TEST (EditorLifetime, TheDisplayFollowsTheAudio)
{
    EditorRig rig (fullEdition);
    rig.processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    int phase = 0;

    // Closed or hidden: the audio thread publishes nothing.
    processTone (rig.processor, buffer, phase);
    EXPECT_EQ (rig.snapshot().sequence.load(), 0);

    rig.tick();   // showing

    // 20 blocks of 512 samples are about 213 ms of audio, with a tick after each so that the shown
    // level can rise.
    for (int block = 0; block < 20; ++block)
    {
        processTone (rig.processor, buffer, phase);
        rig.tick();
    }

    EXPECT_GT (rig.editor->levelShown, 0.3f);
    EXPECT_GT (rig.editor->gormPulse, 0.0f);   // 110 Hz is in the low band
}

TEST (EditorLifetime, EditorsComeAndGoWhileTheAudioThreadProcesses)
{
    // The audio thread processes and automates a knob and the limiter switch, a second thread saves
    // and restores the state, and the message thread opens, ticks, paints and
    // closes editors: all of it at once.
    Torvane processor (fullEdition, createVelmarEditor);
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };
    // Set to false by a bad sample and never back to true, so one failure at any time is
    // remembered.
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        int phase = 0;
        auto* ignite = processor.parameters.getParameter ("ignite");
        auto* limiter = processor.parameters.getParameter (ParameterIds::limiterEnabled);

        while (running.load())
        {
            // Sweeps the knob from 0 to 0.99 over 100 blocks, while the limiter flips after every
            // 50: at block 149 the knob is at 0.49 and the limiter at (149 / 50) % 2 = 0.
            ignite->setValueNotifyingHost ((float) (blocks.load() % 100) / 100.0f);
            limiter->setValueNotifyingHost ((float) ((blocks.load() / 50) % 2));
            processTone (processor, buffer, phase);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;

            blocks.fetch_add (1);
        }
    });

    std::thread states ([&]
    {
        while (running.load())
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 4; ++round)
    {
        std::unique_ptr<VelmarEditor> editor (static_cast<VelmarEditor*> (processor.createEditor()));
        editor->setVisible (true);
        // Time is simulated from the editor's own last tick in steps of a 60 Hz frame, so 20
        // frames cover 333 ms without waiting.
        double now = editor->lastTickMs;
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

        for (int i = 0; i < 20; ++i)
        {
            now += 1000.0 / 60.0;
            editor->tick (now, true);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }

        editor.reset();
        EXPECT_FALSE (processor.chain.display.editorShowing.load());
    }

    // Both threads use the processor and these flags by reference, so they are joined before
    // anything goes out of scope. Destroying a thread that is still joinable ends the program, so
    // an ASSERT that returns early must not be placed above.
    running = false;
    audio.join();
    states.join();

    // Without a processed block the check on finite samples would pass without having tested
    // anything.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (finite.load());
}
