#include "AllocationCounter.h"
#include "LimiterEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LimiterAllocation, CounterSeesAllocations)
{
    const std::size_t before = allocationcounter::count();
    std::vector<float> v = limitertest::noise(100, 1.0);
    const std::size_t after = allocationcounter::count();
    EXPECT_EQ(v.size(), 100u);
    EXPECT_GE(after - before, 1u);
}

TEST(LimiterAllocation, RealTimeCallsNeverAllocate)
{
    for (int channels : { 1, 2 })
    {
        LimiterEngine engine;
        engine.prepare(48000.0, channels, 512);
        std::vector<float> block = limitertest::noise(2 * 512, 2.0);
        float frame[2] = { 0.5f, 0.5f };

        const std::size_t before = allocationcounter::count();
        for (int mode = 0; mode < 4; ++mode)
        {
            engine.setParameter(LimiterParam::reconstruct, mode & 1);
            engine.setParameter(LimiterParam::ditherOff, (mode >> 1) & 1);
            engine.setParameter(LimiterParam::threshold, -100 * mode);
            for (std::size_t id = 0; id < LimiterParam::count; ++id)
                (void)engine.getParameter(id);
            engine.process(block.data(), 512); // includes the recomputation of the coefficients
            engine.process(block.data(), 100);
            engine.process(frame, 1);
            engine.resetMeters();
            engine.setParameter(LimiterParam::release, 1 + mode);
            engine.reset();
        }
        EXPECT_EQ(allocationcounter::count() - before, 0u) << channels << " channels";
    }
}
