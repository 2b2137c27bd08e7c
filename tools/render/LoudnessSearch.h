#pragma once

#include <functional>
#include <vector>

// Finds the input gain at which a render's integrated loudness reaches a
// target. Loudness rises with input gain, though a limiter flattens the rise
// and can make it wobble a little near its ceiling; the search tries a first
// gain, steps toward the target along the slope it has seen until the target
// lies between two gains it rendered, then narrows that bracket by linear
// interpolation kept away from its ends (bisection where the curve is flat).
// Every gain it asks for lies in the given range, on a grid of `resolution`,
// and no gain is rendered twice.
struct LoudnessSearch
{
    double target = -14.0;          // LUFS
    double tolerance = 0.05;        // LU either side
    double lowestGain = -24.0, highestGain = 24.0, resolution = 0.001;   // dB
    double firstGain = 0.0;
    int maxRenders = 16;

    struct Point
    {
        double gain, loudness;
    };

    enum class Outcome
    {
        found,          // `best` lies within the tolerance
        tooLoud,        // even the lowest gain renders louder than the target
        tooQuiet,       // even the highest gain renders quieter than the target
        notFound        // the renders ran out, or the curve jumps over the target
    };

    struct Result
    {
        Outcome outcome = Outcome::notFound;
        Point best {};                  // the render closest to the target
        std::vector<Point> tried;       // every render, in order
    };

    // `render` renders at a gain and returns the integrated loudness (minus
    // infinity for silence); it may throw, which ends the search.
    Result run (const std::function<double (double gain)>& render) const;
};
