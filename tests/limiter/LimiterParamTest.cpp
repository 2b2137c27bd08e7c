/*
 * Checks how the engine stores its integer parameters: default values, id numbers, limits, refusal
 * of unknown ids and the flag that marks coefficients as stale. No audio is processed; the tests
 * go through setParameter and getParameter, with reset and prepare around them. A value outside
 * its range is limited silently, while an id outside the table throws and must leave the engine as
 * it was. Each write raises the stale flag and reset lowers it, so the flag tests begin with a
 * reset.
 */
#include "LimiterEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using limitertest::expectRefusal;
using limitertest::refusal;

TEST(LimiterParam, FreshEngineHoldsTheDefaults)
{
    const LimiterEngine engine;
    // Ordered by id, from threshold at 0 to spareMode at 9. If count grew without a new entry
    // here, the missing one would be filled with 0 and that would become the expected default.
    const std::int32_t expected[LimiterParam::count] = { -200, -200, 100, 0, 0, 1, 0, 0, 1, 0 };
    for (std::size_t id = 0; id < LimiterParam::count; ++id)
        EXPECT_EQ(engine.getParameter(id), expected[id]) << "id " << id;
}

// Pins the numbers themselves. Code that uses only the names would still pass after a renumbering,
// but anything that stores or passes raw ids would then reach the wrong parameter.
TEST(LimiterParam, NamedIdsMatchTheirNumbers)
{
    EXPECT_EQ(LimiterParam::threshold, 0u);
    EXPECT_EQ(LimiterParam::spareLevel, 1u);
    EXPECT_EQ(LimiterParam::release, 2u);
    EXPECT_EQ(LimiterParam::trim0, 3u);
    EXPECT_EQ(LimiterParam::trim1, 4u);
    EXPECT_EQ(LimiterParam::spareSwitch, 5u);
    EXPECT_EQ(LimiterParam::ceiling, 6u);
    EXPECT_EQ(LimiterParam::reconstruct, 7u);
    EXPECT_EQ(LimiterParam::ditherOff, 8u);
    EXPECT_EQ(LimiterParam::spareMode, 9u);
}

// One write and the value that must be read back afterwards.
struct ClampCase
{
    std::size_t id;
    int written;
    std::int32_t stored;
};

inline void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << "id " << c.id << " written " << c.written;
}

class LimiterParamClamp : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P(LimiterParamClamp, StoresTheValueLimitedToItsRow)
{
    const ClampCase& c = GetParam();
    LimiterEngine engine;
    engine.setParameter(c.id, c.written);
    EXPECT_EQ(engine.getParameter(c.id), c.stored);
}

// The rows show the limits from both sides: -3000 to 0 for the levels, 1 to 100000 for release, 0
// to 1 for spareSwitch and 0 to 11 for spareMode. A release of 0 is raised to 1. INT_MIN and
// INT_MAX check that the limiting itself does not overflow.
INSTANTIATE_TEST_SUITE_P(Rows, LimiterParamClamp,
                         ::testing::Values(ClampCase { LimiterParam::threshold, -5000, -3000 },
                                           ClampCase { LimiterParam::threshold, 1, 0 },
                                           ClampCase { LimiterParam::threshold, -650, -650 },
                                           ClampCase { LimiterParam::spareLevel, INT_MIN, -3000 },
                                           ClampCase { LimiterParam::spareLevel, 10, 0 },
                                           ClampCase { LimiterParam::release, 0, 1 },
                                           ClampCase { LimiterParam::release, -7, 1 },
                                           ClampCase { LimiterParam::release, 100000, 100000 },
                                           ClampCase { LimiterParam::release, 100001, 100000 },
                                           ClampCase { LimiterParam::trim0, -3001, -3000 },
                                           ClampCase { LimiterParam::trim0, 5, 0 },
                                           ClampCase { LimiterParam::trim1, -1234, -1234 },
                                           ClampCase { LimiterParam::trim1, INT_MAX, 0 },
                                           ClampCase { LimiterParam::spareSwitch, 2, 1 },
                                           ClampCase { LimiterParam::spareSwitch, -1, 0 },
                                           ClampCase { LimiterParam::ceiling, -600, -600 },
                                           ClampCase { LimiterParam::ceiling, 600, 0 },
                                           ClampCase { LimiterParam::ceiling, -9999, -3000 },
                                           ClampCase { LimiterParam::reconstruct, 1, 1 },
                                           ClampCase { LimiterParam::reconstruct, 5, 1 },
                                           ClampCase { LimiterParam::ditherOff, 0, 0 },
                                           ClampCase { LimiterParam::ditherOff, -5, 0 },
                                           ClampCase { LimiterParam::spareMode, 12, 11 },
                                           ClampCase { LimiterParam::spareMode, 11, 11 },
                                           ClampCase { LimiterParam::spareMode, -1, 0 }));

TEST(LimiterParam, OutOfRangeIdIsRefusedWithoutChange)
{
    LimiterEngine engine;
    engine.setParameter(LimiterParam::threshold, -650);
    engine.reset(); // clears the stale flag, so a stray write would show
    // A full copy to compare with, taken after the reset so that both start with the flag down.
    const LimiterEngine before = engine;

    // 10 is the first id past spareMode, and SIZE_MAX is what a -1 turns into when converted to
    // size_t.
    for (std::size_t id : { std::size_t { 10 }, std::size_t { 11 }, std::size_t { SIZE_MAX } })
    {
        expectRefusal([&] { (void)engine.getParameter(id); }, refusal<std::out_of_range>("parameter ID"));
        expectRefusal([&] { engine.setParameter(id, 0); }, refusal<std::out_of_range>("parameter ID"));
    }
    EXPECT_TRUE(engine == before);
    // Asked separately, so the test does not rely on the equality operator taking the flag into
    // account.
    EXPECT_FALSE(engine.coefficientsStale());
}

TEST(LimiterParam, EveryWriteMarksTheCoefficientsStaleUntilTheNextReset)
{
    LimiterEngine engine;
    engine.reset();
    // Stops the test here on failure, since the loop proves nothing if the flag is already up.
    ASSERT_FALSE(engine.coefficientsStale());

    for (std::size_t id = 0; id < LimiterParam::count; ++id)
    {
        const std::int32_t current = engine.getParameter(id);
        EXPECT_FALSE(engine.coefficientsStale()) << "a read must not mark anything, id " << id;
        engine.setParameter(id, current); // the same value still counts as a write
        EXPECT_TRUE(engine.coefficientsStale()) << "id " << id;
        // Lowers the flag for the next id as well; without it the check after the next read would
        // fail.
        engine.reset();
        EXPECT_FALSE(engine.coefficientsStale()) << "id " << id;
    }
}

// Prepares twice with a different rate, channel count and block size, because either call could
// put defaults back. Release is never written, so it must still read its default of 100.
TEST(LimiterParam, ParametersSurviveRepreparation)
{
    LimiterEngine engine;
    engine.setParameter(LimiterParam::threshold, -1234);
    engine.setParameter(LimiterParam::spareMode, 7);
    engine.prepare(48000.0, 2, 256);
    engine.prepare(96000.0, 1, 64);
    EXPECT_EQ(engine.getParameter(LimiterParam::threshold), -1234);
    EXPECT_EQ(engine.getParameter(LimiterParam::spareMode), 7);
    EXPECT_EQ(engine.getParameter(LimiterParam::release), 100);
}
