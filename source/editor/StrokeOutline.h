// The outline of a stroked open polyline with curved joints and butt ends, as
// the corners of one closed polygon: the same points, in the same order, that
// juce::PathStrokeType (width, curved, butt) puts into the path it makes for
// the polyline, without building that path. A wave stroked on every frame
// spends much of its time in the path's storage and in reading it back; the
// corners here go straight to a polygon fill. The storage is kept between
// calls, so a stroke of the same size allocates nothing.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class StrokeOutline
{
public:
    // Makes the outline of the polyline through points (at least two) for a
    // stroke thickness wide.
    void make (const juce::Point<float>* points, int numPoints, float thickness);

    // The outline's corners; the polygon closes from the last to the first.
    const std::vector<juce::Point<float>>& corners() const noexcept  { return outline; }

    // The first corner of the way back: corners before it run along one side
    // of the polyline from its start to its end, the rest back along the
    // other side.
    int returnStart() const noexcept  { return wayBack; }

private:
    // One segment of the polyline with its two offset sides.
    struct Section
    {
        float x1, y1, x2, y2;
        float lx1, ly1, lx2, ly2;
        float rx1, ry1, rx2, ry2;
    };

    void addEdgeAndJoint (float width, float x1, float y1, float x2, float y2,
                          float x3, float y3, float x4, float y4, float midX, float midY);

    void lineTo (float x, float y)  { outline.push_back ({ x, y }); }

    std::vector<Section> sections;
    std::vector<juce::Point<float>> outline;
    int wayBack = 0;
};
