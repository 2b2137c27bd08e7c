#include "EllipseOutline.h"

namespace
{
    // One cubic from the current point (x1, y1), halved while its middle
    // strays from its control points by more than the tolerance and halving
    // still moves a point; each piece that is close enough becomes three
    // lines, through the midpoints of its control polygon's middles and to
    // its end.
    void addCubic (std::vector<juce::Point<float>>& corners, float x1, float y1, float x2, float y2,
                   float x3, float y3, float x4, float y4)
    {
        constexpr float tolerance = 0.6f;   // juce::Path::defaultToleranceForMeasurement
        constexpr float toleranceSquared = tolerance * tolerance;

        const auto m1x = (x1 + x2) * 0.5f;
        const auto m1y = (y1 + y2) * 0.5f;
        const auto m2x = (x3 + x2) * 0.5f;
        const auto m2y = (y3 + y2) * 0.5f;
        const auto m3x = (x3 + x4) * 0.5f;
        const auto m3y = (y3 + y4) * 0.5f;
        const auto m4x = (m1x + m2x) * 0.5f;
        const auto m4y = (m1y + m2y) * 0.5f;
        const auto m5x = (m3x + m2x) * 0.5f;
        const auto m5y = (m3y + m2y) * 0.5f;

        const auto error1X = m4x - x2;
        const auto error1Y = m4y - y2;
        const auto error2X = m5x - x3;
        const auto error2Y = m5y - y3;

        const auto outsideTolerance = error1X * error1X + error1Y * error1Y > toleranceSquared
                                   || error2X * error2X + error2Y * error2Y > toleranceSquared;
        const auto canBeSubdivided = (m4x != m1x && m4x != m2x)
                                  || (m4y != m1y && m4y != m2y)
                                  || (m5x != m3x && m5x != m2x)
                                  || (m5y != m3y && m5y != m2y);

        if (outsideTolerance && canBeSubdivided)
        {
            const auto midX = (m4x + m5x) * 0.5f;
            const auto midY = (m4y + m5y) * 0.5f;
            addCubic (corners, x1, y1, m1x, m1y, m4x, m4y, midX, midY);
            addCubic (corners, midX, midY, m5x, m5y, m3x, m3y, x4, y4);
            return;
        }

        corners.push_back ({ m4x, m4y });
        corners.push_back ({ m5x, m5y });
        corners.push_back ({ x4, y4 });
    }
}

void EllipseOutline::make (juce::Rectangle<float> area, std::vector<juce::Point<float>>& corners)
{
    corners.clear();

    // The four quarter curves juce::Path::addEllipse makes.
    const auto hw = area.getWidth() * 0.5f;
    const auto hw55 = hw * 0.55f;
    const auto hh = area.getHeight() * 0.5f;
    const auto hh55 = hh * 0.55f;
    const auto cx = area.getX() + hw;
    const auto cy = area.getY() + hh;

    corners.push_back ({ cx, cy - hh });

    // Each curve starts where the last one's lines ended.
    auto curve = [&corners] (float x2, float y2, float x3, float y3, float x4, float y4)
    {
        const auto start = corners.back();
        addCubic (corners, start.x, start.y, x2, y2, x3, y3, x4, y4);
    };

    curve (cx + hw55, cy - hh, cx + hw, cy - hh55, cx + hw, cy);
    curve (cx + hw, cy + hh55, cx + hw55, cy + hh, cx, cy + hh);
    curve (cx - hw55, cy + hh, cx - hw, cy + hh55, cx - hw, cy);
    curve (cx - hw, cy - hh55, cx - hw55, cy - hh, cx, cy - hh);
}
