// The edge table of a closed polygon filled with the non-zero winding rule,
// holding the same runs as the juce::EdgeTable built over the same area from
// a path through the polygon's corners, and iterated in the same way, so a
// fill over it gives the renderer's pixels. The storage is kept between
// builds.
//
// The framework sorts each line's edges afresh; here the polygon's corners
// may come with a split into two stretches that each run mostly left to
// right or right to left (the two sides of a stroked wave), and each
// stretch's edges on a line are then close to sorted already. Each line
// keeps its two stretches' crossings, each sorted by x; iterating merges
// them and sums their windings into levels on the way.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <limits>
#include <vector>

class PolygonTable
{
public:
    // Builds the table over area (whole pixels) for the polygon through
    // numCorners corners, closed from the last to the first. The segments
    // that start at corners [0, split) and those that start at the rest are
    // each expected to run mostly in one direction across (any split gives
    // the same table, only slower).
    void build (juce::Rectangle<int> area, const juce::Point<float>* corners, int numCorners, int split);

    // Calls back for each run of pixels as juce::EdgeTable::iterate does.
    template <typename Callback>
    void iterate (Callback& callback) const noexcept
    {
        // (Pixels are x / scale rounded towards zero, a shift where no x is
        // negative; the level sums are never negative.)
        if (bounds.getX() >= 0)
            iterateLines<true> (callback);
        else
            iterateLines<false> (callback);
    }

    juce::Rectangle<int> getBounds() const noexcept  { return bounds; }

private:
    template <bool notNegative, typename Callback>
    void iterateLines (Callback& callback) const noexcept
    {
        auto pixel = [] (int x) { return notNegative ? x >> 8 : x / scale; };
        const int height = bounds.getHeight();

        for (int y = 0; y < height; ++y)
        {
            // The line's crossings from both stretches in order of x, those at
            // the same x taken together; each stretch ends with an item at
            // endMark.
            const Item* first = outward.line ((size_t) y, stride);
            const Item* second = back.line ((size_t) y, stride);
            int firstX = first->x, secondX = second->x;
            int x = juce::jmin (firstX, secondX);

            if (x == endMark)
                continue;

            // Adds the windings of the crossings at x, returning the next x.
            int winding = 0;

            auto takeAt = [&] (int at)
            {
                for (;;)
                {
                    if (secondX < firstX)
                    {
                        winding += second->level;
                        secondX = (++second)->x;
                    }
                    else
                    {
                        winding += first->level;
                        firstX = (++first)->x;
                    }

                    const int next = juce::jmin (firstX, secondX);

                    if (next != at)
                        return next;
                }
            };

            int endX = takeAt (x);

            if (endX == endMark)
                continue;

            int levelAccumulator = 0;
            callback.setEdgeTableYPos (bounds.getY() + y);

            for (;;)
            {
                // The level from x on: the winding's size, full (255) from one
                // whole line's winding on.
                int level = std::abs (winding);

                if (level >= scale)
                    level = 255;

                const int endOfRun = pixel (endX);

                if (endOfRun == pixel (x))
                {
                    levelAccumulator += (endX - x) * level;
                }
                else
                {
                    levelAccumulator += (0x100 - (x & 0xff)) * level;
                    levelAccumulator >>= 8;
                    x = pixel (x);

                    if (levelAccumulator > 0)
                    {
                        if (levelAccumulator >= 255)
                            callback.handleEdgeTablePixelFull (x);
                        else
                            callback.handleEdgeTablePixel (x, levelAccumulator);
                    }

                    if (level > 0)
                    {
                        const int numPix = endOfRun - ++x;

                        if (numPix > 0)
                            callback.handleEdgeTableLine (x, numPix, level);
                    }

                    levelAccumulator = (endX & 0xff) * level;
                }

                x = endX;
                endX = takeAt (x);

                if (endX == endMark)
                    break;
            }

            levelAccumulator >>= 8;

            if (levelAccumulator > 0)
            {
                x = pixel (x);

                if (levelAccumulator >= 255)
                    callback.handleEdgeTablePixelFull (x);
                else
                    callback.handleEdgeTablePixel (x, levelAccumulator);
            }
        }
    }

    static constexpr int scale = 256;

    // Past every crossing's x (those stay left of the table's right edge).
    static constexpr int endMark = std::numeric_limits<int>::max();

    // An edge crossing: x in 1/256 pixels, winding in 1/256 of a line.
    struct Item
    {
        int x, level;
    };

    // The crossings of one stretch: room for stride of them on each line,
    // the last place kept for the end mark.
    struct Crossings
    {
        std::vector<Item> items;
        std::vector<int> counts;

        void reset (size_t height, int stride);
        Item* line (size_t y, int stride) noexcept              { return items.data() + y * (size_t) stride; }
        const Item* line (size_t y, int stride) const noexcept  { return items.data() + y * (size_t) stride; }
    };

    // A stretch's room while building, and the table's limits (in 1/256
    // pixels): adds a segment's crossings, false when a line has no room
    // left.
    struct Adder
    {
        Item* items;
        int* counts;
        int stride, heightLimit, leftLimit, rightLimit;

        bool addSegment (juce::Point<float> from, juce::Point<float> to, int top, int bottom) const noexcept;
    };
    static void sortRun (Item* run, int n);
    static void sortFully (Item* run, int n);

    juce::Rectangle<int> bounds;
    int stride = 32;
    Crossings outward, back;
    std::vector<int> cornerHeights;
};
