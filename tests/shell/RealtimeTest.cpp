#include "RealtimeCheck.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

// While processBlock runs, on any edition, with the limiter on or off, with
// parameters moving, bypassed or not and with the editor showing or not,
// nothing allocates, frees, locks, sleeps or waits. Parameter changes are
// made between blocks, as the message thread makes them.

TEST (ProcessorRealtime, ProcessingNeitherAllocatesNorBlocks)
{
    VELMAR_REQUIRE_REALTIME_CHECK();
    for (int edition : shelltest::editions)
    {
        Torvane processor (edition);
        shelltest::driveHard (processor, true);
        processor.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (edition + 10);
        double phase = 0.0;
        realtime::Counts total;

        for (int block = 0; block < 20; ++block)
        {
            for (auto* parameter : processor.getParameters())
                if (random.nextInt (3) == 0)
                    parameter->setValueNotifyingHost (random.nextFloat());
            if (isFullEdition (edition))
                shelltest::set (processor, ParameterIds::limiterEnabled, block % 3 == 2 ? 0.0f : 1.0f);
            processor.chain.display.editorShowing = block % 4 < 2;
            shelltest::fillSine (buffer, 0.7f, phase);

            realtime::Watch watch;
            if (block % 5 == 3 || block % 5 == 4)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            total += watch.counts();
        }
        EXPECT_EQ (total, realtime::Counts {}) << "edition " << edition;
    }
}
