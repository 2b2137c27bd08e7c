#include "PolygonTable.h"

#include <algorithm>
#include <cstdlib>

void PolygonTable::Crossings::reset (size_t height, int stride)
{
    if (items.size() < height * (size_t) stride)
        items.resize (height * (size_t) stride);

    if (counts.size() < height)
        counts.resize (height);

    std::fill_n (counts.data(), height, 0);
}

forcedinline bool PolygonTable::Adder::addSegment (juce::Point<float> from, juce::Point<float> to, int top, int bottom) const noexcept
{
    // One crossing per line the segment spans, or several on a line where it
    // is flatter than one pixel across per line, each at the segment's x
    // half-way through its part of the line (as juce::EdgeTable adds them).
    // top and bottom are the ends' heights in 1/256 pixels from the table's
    // top, and differ.
    const auto startY = top;
    int direction = -1;

    if (top > bottom)
    {
        std::swap (top, bottom);
        direction = 1;
    }

    if (top < 0)
        top = 0;

    if (bottom > heightLimit)
        bottom = heightLimit;

    if (top >= bottom)
        return true;

    const double startX = 256.0f * from.x;
    const double multiplier = (to.x - from.x) / (to.y - from.y);
    const auto across = (int) std::abs (multiplier);
    const auto stepSize = across == 0 ? 256 : juce::jlimit (1, 256, 256 / (1 + across));

    // Line by line (top is not negative here): each step is stepSize, cut
    // short where it would pass the line's end or the segment's.
    auto y = (size_t) (top >> 8);
    const int room = stride - 1;

    for (;;)
    {
        const int lineEnd = juce::jmin ((int) (y + 1) * scale, bottom);
        int count = counts[y];
        Item* const line = items + y * (size_t) stride;

        do
        {
            if (count == room)
                return false;

            const auto step = juce::jmin (stepSize, lineEnd - top);
            auto x = juce::roundToInt (startX + multiplier * ((top + (step >> 1)) - startY));

            if (x < leftLimit)
                x = leftLimit;
            else if (x >= rightLimit)
                x = rightLimit - 1;

            line[count++] = { x, direction * step };
            top += step;
        }
        while (top < lineEnd);

        counts[y] = count;

        if (top >= bottom)
            return true;

        ++y;
    }
}

void PolygonTable::sortFully (Item* run, int n)
{
    std::sort (run, run + n, [] (const Item& a, const Item& b) { return a.x < b.x; });
}

forcedinline void PolygonTable::sortRun (Item* run, int n)
{
    // Insertion sort, for a run that is nearly in order; one that turns out
    // not to be is handed to std::sort. Crossings at the same x are summed
    // afterwards, so their order among themselves does not matter.
    auto budget = 16L * n + 64;

    for (int i = 1; i < n; ++i)
    {
        const auto item = run[i];
        int j = i;

        while (j > 0 && run[j - 1].x > item.x)
        {
            run[j] = run[j - 1];
            --j;

            if (--budget < 0)
            {
                run[j] = item;
                sortFully (run, n);
                return;
            }
        }

        run[j] = item;
    }
}

void PolygonTable::build (juce::Rectangle<int> area, const juce::Point<float>* corners, int numCorners, int split)
{
    bounds = area.getHeight() > 0 && area.getWidth() > 0 && numCorners >= 2 ? area : juce::Rectangle<int>();
    const auto height = (size_t) bounds.getHeight();

    if (height == 0)
        return;

    split = juce::jlimit (0, numCorners, split);

    // The segments from corner k to the next, the last one closing the
    // polygon; the second stretch is taken from its end, so that both
    // stretches cross each line in roughly the same direction. Where a line
    // runs out of room, all is done again with twice as much (the room is
    // kept for the next build).
    // Each corner's height in 1/256 pixels from the table's top.
    const int topLimit = scale * bounds.getY();
    cornerHeights.resize ((size_t) numCorners);

    for (int k = 0; k < numCorners; ++k)
        cornerHeights[(size_t) k] = juce::roundToInt (corners[k].y * 256.0f) - topLimit;

    const int* const heights = cornerHeights.data();

    auto addStretches = [&]
    {
        outward.reset (height, stride);
        back.reset (height, stride);

        const Adder first { outward.items.data(), outward.counts.data(), stride,
                            scale * bounds.getHeight(), scale * bounds.getX(), scale * bounds.getRight() };
        auto second = first;
        second.items = back.items.data();
        second.counts = back.counts.data();

        // (A segment that starts and ends on the same 1/256 of a pixel's
        // height crosses nothing.)
        auto segment = [&] (int k, const Adder& into)
        {
            const int next = k + 1 < numCorners ? k + 1 : 0;
            const int top = heights[k], bottom = heights[next];
            return top == bottom || into.addSegment (corners[k], corners[next], top, bottom);
        };

        for (int k = 0; k < split; ++k)
            if (! segment (k, first))
                return false;

        for (int k = numCorners; --k >= split;)
            if (! segment (k, second))
                return false;

        return true;
    };

    while (! addStretches())
        stride *= 2;

    // Each line's crossings of each stretch sorted by x, closed by the end
    // mark.
    for (auto* crossings : { &outward, &back })
    {
        for (size_t y = 0; y < height; ++y)
        {
            const int count = crossings->counts[y];
            Item* const line = crossings->line (y, stride);

            if (count > 1)
            {
                // (A line that a stretch crosses going the other way comes
                // out backwards.)
                if (line[0].x > line[count - 1].x)
                    std::reverse (line, line + count);

                sortRun (line, count);
            }

            line[count].x = endMark;
        }
    }
}
