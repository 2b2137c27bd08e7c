/*
 * Builds the half-disc and the bar as one path and fills it once, with proportions that scale with
 * r, half the area's height.
 */
#include "BrandMark.h"

void drawBrandMark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const float x = area.getX();
    const float y = area.getY();
    const float h = area.getHeight();
    const float r = h / 2.0f;
    const float cx = x + r;
    const float cy = y + r;

    juce::Path mark;
    mark.startNewSubPath (cx, y);
    mark.cubicTo (x + 0.22f * r, y, x, cy - 0.59f * r, x, cy);
    mark.cubicTo (x, cy + 0.59f * r, x + 0.22f * r, y + h, cx, y + h);
    mark.lineTo (cx, cy + 0.5f * r);
    mark.cubicTo (cx - 0.7f * r, cy + 0.5f * r, cx - 0.7f * r, cy - 0.5f * r, cx, cy - 0.5f * r);
    mark.closeSubPath();
    // The bar runs from cx + 0.33 r to cx + 0.84 r, short of the square's right edge.
    mark.addRoundedRectangle (cx + 0.33f * r, cy - 0.5f * r, 0.51f * r, r, 0.27f * r);

    g.setColour (colour);
    g.fillPath (mark);
}
