#include "StrokeOutline.h"

#include <cmath>

namespace
{
    // Where the lines through (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) meet,
    // and whether that point lies on both segments (or the segments touch
    // end to start); for parallel lines a point between them and false.
    bool lineIntersection (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                           float& intersectionX, float& intersectionY) noexcept
    {
        if (x2 != x3 || y2 != y3)
        {
            const auto dx1 = x2 - x1;
            const auto dy1 = y2 - y1;
            const auto dx2 = x4 - x3;
            const auto dy2 = y4 - y3;
            const auto divisor = dx1 * dy2 - dx2 * dy1;

            if (divisor == 0.0f)
            {
                if (! ((dx1 == 0.0f && dy1 == 0.0f) || (dx2 == 0.0f && dy2 == 0.0f)))
                {
                    if (dy1 == 0.0f && dy2 != 0.0f)
                    {
                        const auto along = (y1 - y3) / dy2;
                        intersectionX = x3 + along * dx2;
                        intersectionY = y1;
                        return along >= 0 && along <= 1.0f;
                    }

                    if (dy2 == 0.0f && dy1 != 0.0f)
                    {
                        const auto along = (y3 - y1) / dy1;
                        intersectionX = x1 + along * dx1;
                        intersectionY = y3;
                        return along >= 0 && along <= 1.0f;
                    }

                    if (dx1 == 0.0f && dx2 != 0.0f)
                    {
                        const auto along = (x1 - x3) / dx2;
                        intersectionX = x1;
                        intersectionY = y3 + along * dy2;
                        return along >= 0 && along <= 1.0f;
                    }

                    if (dx2 == 0.0f && dx1 != 0.0f)
                    {
                        const auto along = (x3 - x1) / dx1;
                        intersectionX = x3;
                        intersectionY = y1 + along * dy1;
                        return along >= 0 && along <= 1.0f;
                    }
                }

                intersectionX = 0.5f * (x2 + x3);
                intersectionY = 0.5f * (y2 + y3);
                return false;
            }

            const auto along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;

            intersectionX = x1 + along1 * dx1;
            intersectionY = y1 + along1 * dy1;

            if (along1 >= 0 && along1 <= 1.0f)
            {
                const auto along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;

                if (along2 >= 0 && along2 <= 1.0f)
                    return true;
            }

            return false;
        }

        intersectionX = x2;
        intersectionY = y2;
        return true;
    }
}

void StrokeOutline::addEdgeAndJoint (float width, float x1, float y1, float x2, float y2,
                                     float x3, float y3, float x4, float y4, float midX, float midY)
{
    if ((x3 == x4 && y3 == y4) || (x1 == x2 && y1 == y2))
    {
        lineTo (x2, y2);
        lineTo (x3, y3);
        return;
    }

    float jx, jy;

    // Where the two sides cross, they meet there.
    if (lineIntersection (x1, y1, x2, y2, x3, y3, x4, y4, jx, jy))
    {
        lineTo (jx, jy);
        return;
    }

    // Else an arc about the joint, in steps of a tenth of a radian. Sides
    // that turn by less than a step get no arc points: where the turn is
    // clearly below it (under 0.08 rad, against rounding of well under
    // 0.001 in the angles), the angles need not be worked out.
    {
        const float ux = x2 - midX, uy = y2 - midY, wx = x3 - midX, wy = y3 - midY;
        const float dot = ux * wx + uy * wy, cross = ux * wy - uy * wx;

        if (dot > 0.0f && std::abs (cross) <= 0.08f * dot)
        {
            lineTo (x2, y2);
            lineTo (x3, y3);
            return;
        }
    }

    float angle1 = std::atan2 (x2 - midX, y2 - midY);
    float angle2 = std::atan2 (x3 - midX, y3 - midY);
    const float angleIncrement = 0.1f;

    lineTo (x2, y2);

    if (std::abs (angle1 - angle2) > angleIncrement)
    {
        if (angle2 > angle1 + juce::MathConstants<float>::pi
            || (angle2 < angle1 && angle2 >= angle1 - juce::MathConstants<float>::pi))
        {
            if (angle2 > angle1)
                angle2 -= juce::MathConstants<float>::twoPi;

            angle1 -= angleIncrement;

            while (angle1 > angle2)
            {
                lineTo (midX + width * std::sin (angle1), midY + width * std::cos (angle1));
                angle1 -= angleIncrement;
            }
        }
        else
        {
            if (angle1 > angle2)
                angle1 -= juce::MathConstants<float>::twoPi;

            angle1 += angleIncrement;

            while (angle1 < angle2)
            {
                lineTo (midX + width * std::sin (angle1), midY + width * std::cos (angle1));
                angle1 += angleIncrement;
            }
        }
    }

    lineTo (x3, y3);
}

void StrokeOutline::make (const juce::Point<float>* points, int numPoints, float thickness)
{
    sections.clear();
    outline.clear();
    wayBack = 0;

    if (numPoints < 2 || thickness <= 0)
        return;

    const float width = 0.5f * thickness;
    const float minSegmentLength = 0.0001f;

    // The segments with their offset sides; a segment too short to have a
    // direction is joined to the next (but the last is always kept).
    Section l;
    l.x1 = points[0].x;
    l.y1 = points[0].y;

    for (int i = 1; i < numPoints; ++i)
    {
        l.x2 = points[i].x;
        l.y2 = points[i].y;

        float dx = l.x2 - l.x1;
        float dy = l.y2 - l.y1;
        const auto hypotSquared = dx * dx + dy * dy;

        if (hypotSquared > minSegmentLength || i == numPoints - 1)
        {
            const auto len = std::sqrt (hypotSquared);

            if (len == 0.0f)
            {
                l.rx1 = l.rx2 = l.lx1 = l.lx2 = l.x1;
                l.ry1 = l.ry2 = l.ly1 = l.ly2 = l.y1;
            }
            else
            {
                const auto offset = width / len;
                dx *= offset;
                dy *= offset;

                l.rx2 = l.x1 - dy;
                l.ry2 = l.y1 + dx;
                l.lx1 = l.x1 + dy;
                l.ly1 = l.y1 - dx;

                l.lx2 = l.x2 + dy;
                l.ly2 = l.y2 - dx;
                l.rx1 = l.x2 - dy;
                l.ry1 = l.y2 + dx;
            }

            sections.push_back (l);
            l.x1 = points[i].x;
            l.y1 = points[i].y;
        }
    }

    const auto n = (int) sections.size();
    const auto& first = sections.front();
    const auto& last = sections.back();

    // Joins each section's side to the side before it, for the sections from
    // index from on in steps of step; returns the last side.
    struct Side
    {
        float x1, y1, x2, y2;
    };

    auto walk = [&] (Side previous, int from, int step, auto sideOf, auto jointOf)
    {
        for (int i = from; i >= 0 && i < n; i += step)
        {
            const auto& s = sections[(size_t) i];
            const Side next = sideOf (s);
            const juce::Point<float> joint = jointOf (s);
            addEdgeAndJoint (width, previous.x1, previous.y1, previous.x2, previous.y2,
                             next.x1, next.y1, next.x2, next.y2, joint.x, joint.y);
            previous = next;
        }

        return previous;
    };

    // Out along the left-hand side from the start's butt end...
    outline.push_back ({ first.rx2, first.ry2 });
    lineTo (first.lx1, first.ly1);

    const auto leftEnd = walk ({ first.lx1, first.ly1, first.lx2, first.ly2 }, 1, 1,
                               [] (const Section& s) { return Side { s.lx1, s.ly1, s.lx2, s.ly2 }; },
                               [] (const Section& s) { return juce::Point<float> (s.x1, s.y1); });
    lineTo (leftEnd.x2, leftEnd.y2);
    wayBack = (int) outline.size();

    // ...across the end and back along the right-hand side.
    lineTo (last.rx1, last.ry1);

    const auto rightEnd = walk ({ last.rx1, last.ry1, last.rx2, last.ry2 }, n - 2, -1,
                                [] (const Section& s) { return Side { s.rx1, s.ry1, s.rx2, s.ry2 }; },
                                [] (const Section& s) { return juce::Point<float> (s.x2, s.y2); });
    lineTo (rightEnd.x2, rightEnd.y2);
}
