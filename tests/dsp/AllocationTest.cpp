#include "ChainFixture.h"
#include "RealtimeCheck.h"

#include <mutex>
#include <thread>

// Processing neither allocates nor frees nor blocks: everything is sized by
// prepare, and nothing on the audio path takes a lock or waits.

TEST (RealtimeWatch, SeesTheFrameworksAllocationsLocksAndWaits)
{
    VELMAR_REQUIRE_REALTIME_CHECK();
    realtime::Watch watch;
    {
        juce::AudioBuffer<float> buffer (2, 64);   // the framework allocates through malloc
        buffer.clear();
    }
    EXPECT_GE (watch.counts().allocations, 1u);
    EXPECT_GE (watch.counts().frees, 1u);

    juce::CriticalSection section;
    { const juce::ScopedLock lock (section); }
    std::mutex mutex;
    { const std::lock_guard<std::mutex> lock (mutex); }
    EXPECT_EQ (watch.counts().locks, 2u);

    juce::Thread::sleep (1);
    std::this_thread::sleep_for (std::chrono::microseconds (1));
    juce::WaitableEvent event;
    event.wait (1);
    EXPECT_GE (watch.counts().waits, 3u);
}

TEST (RealtimeWatch, CountsOnlyItsOwnThread)
{
    VELMAR_REQUIRE_REALTIME_CHECK();
    realtime::Watch watch;
    std::thread other ([] { std::vector<int> v (100); std::mutex m; const std::lock_guard<std::mutex> l (m); });
    other.join();   // one wait, on this thread
    EXPECT_EQ (watch.counts().locks, 0u);
    EXPECT_EQ (watch.counts().waits, 1u);
}

TEST (ChainRealtime, ProcessingNeitherAllocatesNorBlocks)
{
    VELMAR_REQUIRE_REALTIME_CHECK();
    ChainParameters parameters;
    std::atomic<float> limiterOn { 1.0f }, threshold { -6.0f }, release { 100.0f };
    SignalChain chain { true };
    parameters.bindAll (chain);
    chain.limiterEnabled = &limiterOn;
    chain.limiterThreshold = &threshold;
    chain.limiterRelease = &release;
    for (int s = Slot::gorm; s <= Slot::krisp; ++s)
        parameters.value[(size_t) s] = 0.5f;

    chain.prepare (48000.0, 512, 2);

    juce::AudioBuffer<float> buffer (2, 1500);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1500; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    realtime::Watch watch;
    for (int block = 0; block < 12; ++block)
    {
        // Moving parameters, threshold and release changes, the limiter
        // switching, the editor opening and closing, a short host block.
        parameters.value[Slot::mireth] = 0.1f * (float) block;
        threshold = -6.0f - (float) block;
        release = 100.0f + 10.0f * (float) block;
        limiterOn = block % 3 == 2 ? 0.0f : 1.0f;
        chain.display.editorShowing = block % 4 < 2;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, block == 5 ? 7 : 1500);
        chain.processBlock (view, nullptr);
    }
    EXPECT_EQ (watch.counts(), realtime::Counts {});
}
