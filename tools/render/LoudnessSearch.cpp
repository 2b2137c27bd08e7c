#include "LoudnessSearch.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
    // Silence reads as minus infinity; for slopes it counts as very quiet.
    double audible (double loudness)
    {
        return std::isfinite (loudness) ? loudness : -200.0;
    }
}

LoudnessSearch::Result LoudnessSearch::run (const std::function<double (double gain)>& render) const
{
    Result result;
    const auto onGrid = [this] (double gain)
    {
        return std::clamp (std::round (gain / resolution) * resolution, lowestGain, highestGain);
    };
    const auto tried = [&result] (double gain)
    {
        return std::any_of (result.tried.begin(), result.tried.end(), [gain] (const Point& p) { return p.gain == gain; });
    };

    double gain = onGrid (firstGain);

    while ((int) result.tried.size() < maxRenders)
    {
        const Point point { gain, render (gain) };
        result.tried.push_back (point);

        if (result.tried.size() == 1 || std::abs (audible (point.loudness) - target) < std::abs (audible (result.best.loudness) - target))
            result.best = point;

        if (std::abs (point.loudness - target) <= tolerance)
        {
            result.outcome = Outcome::found;
            return result;
        }

        // A bracket: two neighbouring gains (in gain order) with the target
        // between their loudnesses. Where the curve wobbles there can be
        // several; the lowest is taken, as the one that needs least gain.
        auto sorted = result.tried;
        std::sort (sorted.begin(), sorted.end(), [] (const Point& a, const Point& b) { return a.gain < b.gain; });
        std::optional<std::pair<Point, Point>> bracket;
        bool anyAbove = false;

        for (size_t i = 0; i < sorted.size(); ++i)
        {
            anyAbove = anyAbove || audible (sorted[i].loudness) > target;
            if (! bracket && i + 1 < sorted.size()
                && (audible (sorted[i].loudness) - target) * (audible (sorted[i + 1].loudness) - target) < 0.0)
                bracket = std::make_pair (sorted[i], sorted[i + 1]);
        }

        double next;

        if (bracket)
        {
            const auto& [low, high] = *bracket;
            const double width = high.gain - low.gain;
            if (width <= resolution * 1.5)
                break;   // the curve jumps over the target between two neighbouring gains

            // Interpolation, kept to the middle 80% so that a curved
            // stretch still shrinks the bracket by a fifth a render.
            const double t = std::clamp ((target - audible (low.loudness)) / (audible (high.loudness) - audible (low.loudness)),
                                         0.1, 0.9);
            next = low.gain + t * width;
        }
        else
        {
            // All on one side: step toward the target along the slope of the
            // last two renders (1 LU a dB before there are two), a tenth
            // further so as to get past it and have a bracket; a flat
            // stretch counts as at least 0.05 LU a dB, so it is crossed in
            // long strides.
            const bool goUp = ! anyAbove;
            if (gain == (goUp ? highestGain : lowestGain))
            {
                result.outcome = goUp ? Outcome::tooQuiet : Outcome::tooLoud;
                result.best = point;
                return result;
            }

            double slope = 1.0;
            if (result.tried.size() >= 2)
            {
                const auto& before = result.tried[result.tried.size() - 2];
                slope = (audible (point.loudness) - audible (before.loudness)) / (point.gain - before.gain);
            }

            const double step = std::max (1.1 * std::abs (target - audible (point.loudness)) / std::max (slope, 0.05), 0.1);
            next = goUp ? point.gain + step : point.gain - step;
        }

        next = onGrid (next);

        // Never the same gain twice: step one grid point inward if need be.
        if (tried (next))
        {
            const double nudged = onGrid (next + (next < gain ? resolution : -resolution));
            if (tried (nudged))
                break;
            next = nudged;
        }

        gain = next;
    }

    result.outcome = Outcome::notFound;
    return result;
}
