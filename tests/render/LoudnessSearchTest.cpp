#include "LoudnessSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    using Outcome = LoudnessSearch::Outcome;

    struct Curve
    {
        const char* name;
        std::function<double (double)> loudness;   // LUFS at an input gain in dB
        double target;
        Outcome expected;
    };

    // A limiter flattens loudness toward its ceiling: nearly 1 LU a dB when
    // quiet, approaching -6 LUFS when driven hard.
    double limited (double gain)
    {
        const double open = gain - 20.0;
        return -6.0 - std::log1p (std::exp (-(open + 6.0)));
    }

    const Curve curves[] {
        { "one LU a dB",                  [] (double g) { return g - 20.0; },                          -14.0, Outcome::found },
        { "half an LU a dB",              [] (double g) { return 0.5 * g - 17.0; },                   -14.0, Outcome::found },
        { "a limiter's flattening",       limited,                                                     -7.0, Outcome::found },
        { "a wobble near the ceiling",    [] (double g) { return limited (g) + 0.3 * std::sin (3.0 * g); }, -6.5, Outcome::found },
        { "the target at the lowest gain", [] (double g) { return g + 10.0; },                        -13.98, Outcome::found },
        { "louder than the ceiling lets", limited,                                                      5.0, Outcome::tooQuiet },
        { "silence at every gain",        [] (double) { return -HUGE_VAL; },                          -14.0, Outcome::tooQuiet },
        { "quieter than the lowest gain", [] (double g) { return g - 20.0; },                         -60.0, Outcome::tooLoud },
        { "a jump over the target",       [] (double g) { return g < 3.2 ? -20.0 : -10.0; },          -14.0, Outcome::notFound },
    };
}

// Each curve as the search sees it: the outcome, a best render that lies
// within the tolerance when found (or at the end of the range when out of
// reach), at most maxRenders renders, each a new gain on the grid within
// the range.
TEST (LoudnessSearch, FindsTheGainOrSaysWhyNot)
{
    for (const auto& curve : curves)
    {
        SCOPED_TRACE (curve.name);
        LoudnessSearch search;
        search.target = curve.target;

        int calls = 0;
        const auto result = search.run ([&] (double gain) { ++calls; return curve.loudness (gain); });

        EXPECT_EQ (result.outcome, curve.expected);
        EXPECT_EQ (calls, (int) result.tried.size());
        EXPECT_LE (calls, search.maxRenders);

        std::set<double> gains;
        for (const auto& point : result.tried)
        {
            EXPECT_GE (point.gain, search.lowestGain);
            EXPECT_LE (point.gain, search.highestGain);
            EXPECT_NEAR (point.gain / search.resolution, std::round (point.gain / search.resolution), 1e-6);
            EXPECT_TRUE (gains.insert (point.gain).second) << "gain " << point.gain << " rendered twice";
        }

        switch (curve.expected)
        {
            case Outcome::found:
                EXPECT_NEAR (result.best.loudness, curve.target, search.tolerance);
                EXPECT_EQ (result.best.gain, result.tried.back().gain) << "the landing render is the last";
                EXPECT_LE (calls, 8);
                break;
            case Outcome::tooQuiet:
                EXPECT_EQ (result.best.gain, search.highestGain);
                EXPECT_LE (calls, 4);
                break;
            case Outcome::tooLoud:
                EXPECT_EQ (result.best.gain, search.lowestGain);
                EXPECT_LE (calls, 4);
                break;
            case Outcome::notFound:
            {
                // The renders closed in on the jump from both sides.
                double below = search.lowestGain, above = search.highestGain;
                for (const auto& point : result.tried)
                {
                    if (point.gain < 3.2)
                        below = std::max (below, point.gain);
                    else
                        above = std::min (above, point.gain);
                }
                EXPECT_LT (above - below, 0.05);
                break;
            }
        }
    }
}

// The bound holds however hard the curve is: a jump with a tight budget.
TEST (LoudnessSearch, StopsAtItsRenderBound)
{
    LoudnessSearch search;
    search.maxRenders = 3;
    int calls = 0;
    const auto result = search.run ([&] (double g) { ++calls; return g < 3.2 ? -20.0 : -10.0; });
    EXPECT_EQ (result.outcome, Outcome::notFound);
    EXPECT_EQ (calls, 3);
}

// A render that fails ends the search with its error.
TEST (LoudnessSearch, PassesOnARenderFailure)
{
    LoudnessSearch search;
    int calls = 0;
    EXPECT_THROW (search.run ([&] (double g) -> double { if (++calls == 2) throw std::runtime_error ("disk full"); return g - 20.0; }),
                  std::runtime_error);
    EXPECT_EQ (calls, 2);
}
