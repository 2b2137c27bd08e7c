/*
 * Processes audio on a second thread while this one ticks and renders a showing editor, and
 * expects a realtime watch on the audio thread to count nothing.
 */
#include "EditorFixture.h"
#include "RealtimeCheck.h"

#include <atomic>
#include <thread>

// With the editor showing, ticking and painting on this thread, the audio
// thread still neither allocates, frees, locks nor waits while it processes.

TEST (EditorRealtime, ProcessingBesideAShowingEditorNeitherAllocatesNorBlocks)
{
    VELMAR_REQUIRE_REALTIME_CHECK();
    for (int edition : { fullEdition, mirethEdition })
    {
        EditorRig rig (edition);
        rig.processor.prepareToPlay (48000.0, 256);
        rig.setParameter (sectionTable[4].knobId, 0.8f);
        rig.tick();
        ASSERT_TRUE (rig.snapshot().editorShowing.load());

        std::atomic<bool> done { false };
        realtime::Counts audioThread;
        int blocks = 0;

        std::thread audio ([&]
        {
            // The buffers are made before the watch starts, so their own allocations are not
            // counted.
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            double phase = 0.0;
            realtime::Watch watch;
            // Runs until the 20 frames are done and at least 50 blocks are processed, whichever
            // comes later.
            while (! done.load() || blocks < 50)
            {
                for (int i = 0; i < 256; ++i, phase += 0.05)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));
                rig.processor.processBlock (buffer, midi);
                ++blocks;
            }
            audioThread = watch.counts();
        });

        for (int frame = 0; frame < 20; ++frame)
        {
            rig.tick();
            rig.render();
        }
        done = true;
        // The join must come before audioThread and blocks are read, as both are plain variables
        // written by the other thread.
        audio.join();

        EXPECT_GT (rig.snapshot().sequence.load(), 0);
        EXPECT_EQ (audioThread, realtime::Counts {}) << "edition " << edition << ", " << blocks << " blocks";
    }
}
