#include "PolygonTable.h"

#include <algorithm>
#include <cstdlib>

void PolygonTable::addSegment (float x1, float y1, float x2, float y2, std::vector<Edge>& into)
{
    // One crossing per line the segment spans, or several on a line where it
    // is steeper than one pixel across per line, each at the segment's x
    // half-way through its part of the line (as juce::EdgeTable adds them).
    const int topLimit = scale * bounds.getY();
    const int heightLimit = scale * bounds.getHeight();
    const int leftLimit = scale * bounds.getX();
    const int rightLimit = scale * bounds.getRight();

    auto top = juce::roundToInt (y1 * 256.0f);
    auto bottom = juce::roundToInt (y2 * 256.0f);

    if (top == bottom)
        return;

    top -= topLimit;
    bottom -= topLimit;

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
        return;

    const double startX = 256.0f * x1;
    const double multiplier = (x2 - x1) / (y2 - y1);
    const auto stepSize = juce::jlimit (1, 256, 256 / (1 + (int) std::abs (multiplier)));

    do
    {
        const auto step = juce::jmin (stepSize, bottom - top, 256 - (top & 255));
        auto x = juce::roundToInt (startX + multiplier * ((top + (step >> 1)) - startY));

        if (x < leftLimit)
            x = leftLimit;
        else if (x >= rightLimit)
            x = rightLimit - 1;

        into.push_back ({ top / scale, { x, direction * step } });
        top += step;
    }
    while (top < bottom);
}

void PolygonTable::sortRun (Item* run, int n)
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
                std::sort (run, run + n, [] (const Item& a, const Item& b) { return a.x < b.x; });
                return;
            }
        }

        run[j] = item;
    }
}

void PolygonTable::build (juce::Rectangle<int> area, const juce::Point<float>* corners, int numCorners, int split)
{
    bounds = area.getHeight() > 0 && area.getWidth() > 0 ? area : juce::Rectangle<int>();
    const auto height = (size_t) bounds.getHeight();

    outward.clear();
    back.clear();
    lines.assign (height, {});
    outwardCounts.assign (height, 0);
    items.clear();

    if (height == 0 || numCorners < 2)
        return;

    split = juce::jlimit (0, numCorners, split);

    // The segments from corner k to the next, the last one closing the
    // polygon; the second stretch is taken from its end, so that both
    // stretches cross each line in roughly the same direction.
    auto segment = [&] (int k, std::vector<Edge>& into)
    {
        const auto& a = corners[k];
        const auto& b = corners[k + 1 < numCorners ? k + 1 : 0];
        addSegment (a.x, a.y, b.x, b.y, into);
    };

    for (int k = 0; k < split; ++k)
        segment (k, outward);

    for (int k = numCorners; --k >= split;)
        segment (k, back);

    // Each line's crossings, those of the first stretch first.
    for (const auto& e : outward)
    {
        ++outwardCounts[(size_t) e.line];
        ++lines[(size_t) e.line].count;
    }

    for (const auto& e : back)
        ++lines[(size_t) e.line].count;

    int total = 0;

    for (auto& line : lines)
    {
        line.start = total;
        total += line.count;
    }

    items.resize ((size_t) total);
    merged.resize ((size_t) total);

    cursors.resize (height);

    for (size_t y = 0; y < height; ++y)
        cursors[y] = lines[y].start;

    for (const auto& e : outward)
        items[(size_t) cursors[(size_t) e.line]++] = e.item;

    for (const auto& e : back)
        items[(size_t) cursors[(size_t) e.line]++] = e.item;

    // Sorted by x, the windings summed into levels: the absolute sum of the
    // crossings up to each x, full (255) from one whole line's winding on;
    // the last level is 0.
    for (size_t y = 0; y < height; ++y)
    {
        auto& line = lines[y];

        if (line.count == 0)
            continue;

        Item* first = items.data() + line.start;
        const int firstCount = outwardCounts[y];
        const int secondCount = line.count - firstCount;
        sortRun (first, firstCount);
        sortRun (first + firstCount, secondCount);

        const Item* a = first;
        const Item* aEnd = first + firstCount;
        const Item* b = aEnd;
        const Item* bEnd = first + line.count;
        Item* out = merged.data() + line.start;
        Item* const outStart = out;
        int level = 0;

        auto takeSmallest = [&] () -> const Item&
        {
            if (b == bEnd || (a != aEnd && a->x <= b->x))
                return *a++;

            return *b++;
        };

        auto nextX = [&] (int& x) -> bool
        {
            if (a != aEnd && (b == bEnd || a->x <= b->x))
                x = a->x;
            else if (b != bEnd)
                x = b->x;
            else
                return false;

            return true;
        };

        while (a != aEnd || b != bEnd)
        {
            const auto& item = takeSmallest();
            level += item.level;
            const int x = item.x;
            int following;

            while (nextX (following) && following == x)
                level += takeSmallest().level;

            auto corrected = std::abs (level);

            if (corrected / scale)
                corrected = 255;

            *out++ = { x, corrected };
        }

        (out - 1)->level = 0;
        line.count = (int) (out - outStart);
    }

    items.swap (merged);
}
