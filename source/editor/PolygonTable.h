// The edge table of a closed polygon filled with the non-zero winding rule,
// holding the same runs as the juce::EdgeTable built over the same area from
// a path through the polygon's corners, and iterated in the same way, so a
// fill over it gives the renderer's pixels. The storage is kept between
// builds.
//
// The framework sorts each line's edges afresh; here the polygon's corners
// may come with a split into two stretches that each run mostly left to
// right or right to left (the two sides of a stroked wave), and each
// stretch's edges on a line are then close to sorted already.
#pragma once

#include <juce_graphics/juce_graphics.h>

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
        for (int y = 0; y < bounds.getHeight(); ++y)
        {
            const auto& line = lines[(size_t) y];
            int numPoints = line.count;

            if (--numPoints <= 0)
                continue;

            const Item* item = items.data() + line.start;
            int x = item->x;
            int levelAccumulator = 0;

            callback.setEdgeTableYPos (bounds.getY() + y);

            while (--numPoints >= 0)
            {
                const int level = item->level;
                ++item;
                const int endX = item->x;
                const int endOfRun = endX / scale;

                if (endOfRun == x / scale)
                {
                    levelAccumulator += (endX - x) * level;
                }
                else
                {
                    levelAccumulator += (0x100 - (x & 0xff)) * level;
                    levelAccumulator /= scale;
                    x /= scale;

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
            }

            levelAccumulator /= scale;

            if (levelAccumulator > 0)
            {
                x /= scale;

                if (levelAccumulator >= 255)
                    callback.handleEdgeTablePixelFull (x);
                else
                    callback.handleEdgeTablePixel (x, levelAccumulator);
            }
        }
    }

    juce::Rectangle<int> getBounds() const noexcept  { return bounds; }

private:
    static constexpr int scale = 256;

    // An edge crossing (x in 1/256 pixels, winding in 1/256 of a line) while
    // building, a level from x on afterwards.
    struct Item
    {
        int x, level;
    };

    struct Edge
    {
        int line;
        Item item;
    };

    struct Line
    {
        int start = 0, count = 0;
    };

    void addSegment (float x1, float y1, float x2, float y2, std::vector<Edge>& into);
    static void sortRun (Item* run, int n);

    juce::Rectangle<int> bounds;
    std::vector<Edge> outward, back;
    std::vector<Line> lines;
    std::vector<int> outwardCounts, cursors;
    std::vector<Item> items, merged;
};
