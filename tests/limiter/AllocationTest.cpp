/*
 * Counts heap allocations and blocking calls while the engine runs and expects none, in mono and
 * stereo and for each pairing of reconstruction and dither. A first test allocates on purpose, so
 * that a counter stuck at zero cannot make the second one pass.
 */
#include "LimiterEngine.h"
#include "RealtimeCheck.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LimiterAllocation, CounterSeesAllocations)
{
    VELMAR_REQUIRE_REALTIME_CHECK();
    realtime::Watch watch;
    std::vector<float> v = limitertest::noise(100, 1.0);
    EXPECT_EQ(v.size(), 100u);
    EXPECT_GE(watch.counts().allocations, 1u);
}

TEST(LimiterAllocation, RealTimeCallsNeitherAllocateNorBlock)
{
    VELMAR_REQUIRE_REALTIME_CHECK();
    for (int channels : { 1, 2 })
    {
        LimiterEngine engine;
        engine.prepare(48000.0, channels, 512);
        std::vector<float> block = limitertest::noise(2 * 512, 2.0);
        float frame[2] = { 0.5f, 0.5f };

        // The watch starts after prepare and after the test's own buffers are built; from here on
        // even a mode switch may not allocate.
        realtime::Watch watch;
        for (int mode = 0; mode < 4; ++mode)
        {
            // Bit 0 of mode switches reconstruction and bit 1 dither, so 0..3 covers all four
            // pairs.
            engine.setParameter(LimiterParam::reconstruct, mode & 1);
            engine.setParameter(LimiterParam::ditherOff, (mode >> 1) & 1);
            engine.setParameter(LimiterParam::threshold, -100 * mode);
            for (std::size_t id = 0; id < LimiterParam::count; ++id)
                (void)engine.getParameter(id);
            engine.process(block.data(), 512); // includes the recomputation of the coefficients
            engine.process(block.data(), 100);
            engine.process(frame, 1);
            engine.processChecked(block.data(), 256);
            engine.resetMeters();
            engine.setParameter(LimiterParam::release, 1 + mode);
            engine.reset();
        }
        EXPECT_EQ(watch.counts(), realtime::Counts {}) << channels << " channels";
    }
}
