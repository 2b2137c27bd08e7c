// The editor's painting: the panel and lettering of a single-section
// edition; the backdrop, badge, card panel, limiter panel and meter of the
// full edition. Painting reads the layout, the pictures, the controls'
// smoothed values and the timer's animation state, and changes none of them.
#include "VelmarEditor.h"

#include "BrandMark.h"
#include "Dial.h"
#include "EditorDesign.h"
#include "EditorFonts.h"
#include "LimiterSwitch.h"
#include "MetalLook.h"
#include "WindowComposition.h"

#include <cmath>
#include <cstring>

namespace
{
    float nearestf (float x) noexcept { return std::nearbyint (x); }
    int nearest (float x) noexcept { return (int) std::nearbyint (x); }

    // The smooth step 6x^5 - 15x^4 + 10x^3 of the clamped argument.
    float smoothStep (float x) noexcept
    {
        x = juce::jlimit (0.0f, 1.0f, x);
        return x * x * x * (x * (x * 6.0f - 15.0f) + 10.0f);
    }

    juce::Colour blend (juce::uint32 from, juce::uint32 to, float t)
    {
        return juce::Colour (from).interpolatedWith (juce::Colour (to), t);
    }

    juce::Colour sectionNameColour (float e)    { return blend (0xffa7a29a, 0xfff9e6c6, e); }

    void drawCentred (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
    {
        g.drawText (text, area, juce::Justification::centred, true);
    }

    // Where the glyphs of one line of capitals in font laid out (centred or
    // fitted) in area can reach. Across, a font height either side of the
    // area. Up and down, from the top of the line's box (as tall as the font
    // and centred on the area's middle, whether the area is taller or lower)
    // down to its baseline, on which capitals stand, with two pixels more
    // for anti-aliased edges, round letters' overshoot and a glyph moved to
    // a whole pixel. A fitted line that has to shrink stays inside.
    juce::Rectangle<int> textReach (juce::Rectangle<int> area, const juce::Font& font)
    {
        const float h = font.getHeight();
        const int margin = (int) std::ceil (h);
        const float boxTop = area.toFloat().getCentreY() - 0.5f * h;
        const int top = (int) std::floor (boxTop) - 2;
        const int bottom = (int) std::ceil (boxTop + font.getAscent()) + 2;
        return juce::Rectangle<int>::leftTopRightBottom (area.getX() - margin, top, area.getRight() + margin, bottom);
    }

    // The shade over a full-edition column whose section is switched off,
    // for its enabled amount e.
    juce::Colour columnShadeColour (float e)
    {
        return juce::Colour (0xff454545).withAlpha (0.65f * (1.0f - e));
    }

    // Runs draw, for a line of capitals in font laid out in area, with
    // the clip cut to the text's reach, and only where that reach is in the
    // clip: lettering outside the repainted area is neither laid out nor
    // drawn, and the glyphs are clipped to a simple area.
    template <typename Draw>
    void withinTextReach (juce::Graphics& g, juce::Rectangle<int> area, const juce::Font& font, Draw&& draw)
    {
        const auto reach = textReach (area, font);

        if (! g.clipRegionIntersects (reach))
            return;

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (reach);
        draw();
    }
}

void VelmarEditor::paint (juce::Graphics& g)
{
    if (isFullEdition())
        paintFullEdition (g);
    else
        paintSingleSection (g);
}

void VelmarEditor::paintSingleSection (juce::Graphics& g)
{
    const int s = shownSection();
    const float W = (float) getWidth();
    const float e = dials[(size_t) (s + Dial::firstSectionDial)]->enabledAmount;

    {
        juce::Graphics::ScopedSaveState state (g);
        excludePlatesDrawnThroughImages (g);
        paintCachedSingleSectionBackground (g, e);
    }

    // The plate and the name are clipped to the column's rounded shape.
    const auto c = mapDesignRect (EditorDesign::column (s)).toFloat();
    const float corner = 0.04f * W;
    auto clipToColumn = [&]
    {
        juce::Path columnShape;
        columnShape.addRoundedRectangle (c, corner);
        g.reduceClipRegion (columnShape);
    };

    const auto plate = plateRects[(size_t) s];

    if (g.clipRegionIntersects (plate))
    {
        juce::Graphics::ScopedSaveState state (g);

        // Where the plate lies wholly inside the shape, away from its rounded
        // corners and its anti-aliased edges, that clip covers every plate
        // pixel fully and changes nothing; without it every fill on the plate
        // works through the shape's edge table.
        if (! plateClearOfColumnEdges())
            clipToColumn();

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        paintPlate (g, s);
    }

    const float nameHeight = 0.072f * W;
    const auto nameArea = mapDesignRect (EditorDesign::sections[(size_t) s].labelBand).translated (0, nearest (0.025f * W));

    // Cut to the text's reach first: the column's shape then becomes a clip
    // over that small area only.
    const auto nameFont = arialFont (nameHeight, juce::Font::bold);

    withinTextReach (g, nameArea, nameFont, [&]
    {
        clipToColumn();
        g.setColour (sectionNameColour (e));
        g.setFont (nameFont);
        drawCentred (g, EditorDesign::sectionNames[(size_t) s], nameArea);
    });
}

void VelmarEditor::paintCachedSingleSectionBackground (juce::Graphics& g, float e)
{
    // Everything under the plate and the section name changes only with the
    // size and the enabled amount.
    singleSectionBackground.paint (g, { getLocalBounds(), { e }, columnImage.getPixelData() },
                                   [this, e] (juce::Graphics& layer) { paintSingleSectionBackground (layer, e); });
}

bool VelmarEditor::plateClearOfColumnEdges() const
{
    const int s = shownSection();
    const auto c = mapDesignRect (EditorDesign::column (s)).toFloat();
    const float corner = 0.04f * (float) getWidth();
    const auto plate = plateRects[(size_t) s].toFloat();
    const auto inside = [&] (juce::Rectangle<float> r) { return r.contains (plate); };
    return inside (c.reduced (1.0f, corner + 1.0f)) || inside (c.reduced (corner + 1.0f, 1.0f));
}

void VelmarEditor::paintBeneathPlate (juce::Graphics& g, int s)
{
    const float e = dials[(size_t) (s + Dial::firstSectionDial)]->enabledAmount;

    if (! isFullEdition())
    {
        paintCachedSingleSectionBackground (g, e);
        return;
    }

    paintBackdrop (g);
    paintColumnShade (g, s, e);
}

void VelmarEditor::excludePlatesDrawnThroughImages (juce::Graphics& g) const
{
    for (int s = 0; s < 5; ++s)
        if (platePaintedThroughImage (g, s) && g.clipRegionIntersects (plateRects[(size_t) s]))
            g.excludeClipRegion (plateRects[(size_t) s]);
}

bool VelmarEditor::copyBeneathPlate (juce::Image& image, int s)
{
    const auto plate = plateRects[(size_t) s];
    const float e = dials[(size_t) (s + Dial::firstSectionDial)]->enabledAmount;
    const juce::Image* beneath = nullptr;

    if (isFullEdition())
    {
        // The backdrop alone, when it covers the window and the column's
        // shade is clear.
        const bool shadeClear = e >= 1.0f || columnShadeColour (e).getAlpha() == 0;

        if (shadeClear && scaledBackdrop.isValid() && scaledBackdrop.getFormat() == juce::Image::RGB
            && scaledBackdrop.getBounds() == getLocalBounds())
            beneath = &scaledBackdrop;
    }
    else
    {
        beneath = &singleSectionBackground.drawnImage ({ getLocalBounds(), { e }, columnImage.getPixelData() },
                                                        [this, e] (juce::Graphics& layer) { paintSingleSectionBackground (layer, e); });

        if (beneath->getFormat() == juce::Image::SingleChannel || beneath->getBounds() != getLocalBounds())
            beneath = nullptr;
    }

    if (beneath == nullptr || ! beneath->getBounds().contains (plate) || image.getFormat() != juce::Image::ARGB)
        return false;

    // What drawing the picture at the window's origin gives: a straight copy
    // of the covered pixels, an RGB pixel becoming an opaque one.
    const juce::Image::BitmapData from (*beneath, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);
    const bool rgb = beneath->getFormat() == juce::Image::RGB;

    for (int y = 0; y < plate.getHeight(); ++y)
    {
        auto* d = reinterpret_cast<juce::PixelARGB*> (to.getLinePointer (y));
        const auto* source = from.getPixelPointer (plate.getX(), plate.getY() + y);

        if (! rgb)
        {
            std::memcpy (d, source, (size_t) plate.getWidth() * sizeof (juce::PixelARGB));
            continue;
        }

        for (int x = 0; x < plate.getWidth(); ++x)
            d[x].set (*reinterpret_cast<const juce::PixelRGB*> (source + x * from.pixelStride));
    }

    return true;
}

void VelmarEditor::paintBackdrop (juce::Graphics& g)
{
    // An opaque backdrop the window's size covers every pixel: the white
    // under it would never show.
    const bool backdropCoversAll = scaledBackdrop.isValid() && ! scaledBackdrop.hasAlphaChannel()
                                   && scaledBackdrop.getBounds() == getLocalBounds();

    if (! backdropCoversAll)
    {
        g.fillAll (juce::Colours::white);

        if (scaledBackdrop.isValid())
            WindowComposition::drawImageAt (g, scaledBackdrop, 0, 0);

        return;
    }

    // The renderer clips a picture by taking everything outside the clip
    // away from the picture's area, line by line: for the whole backdrop
    // under the many small rectangles of a display tick's repaint that is far
    // more work than the copy itself. An opaque copy sets each pixel to the
    // same value whatever lies there, so the backdrop goes down in pieces:
    // the areas the tick repaints, each under a clip of its own, then
    // whatever else the clip holds.
    juce::Graphics::ScopedSaveState state (g);

    auto copyPart = [&] (juce::Rectangle<int> area)
    {
        area = area.getIntersection (scaledBackdrop.getBounds());

        if (! area.isEmpty())
            WindowComposition::drawImageAt (g, scaledBackdrop.getClippedImage (area), area.getX(), area.getY());
    };

    for (const auto& area : tickRepaintAreas())
    {
        if (! g.clipRegionIntersects (area))
            continue;

        {
            juce::Graphics::ScopedSaveState part (g);

            if (g.reduceClipRegion (area))
                copyPart (area);
        }

        g.excludeClipRegion (area);
    }

    if (! g.isClipEmpty())
        copyPart (g.getClipBounds());
}

std::array<juce::Rectangle<int>, 9> VelmarEditor::tickRepaintAreas() const
{
    return { plateRects[0], plateRects[1], plateRects[2], plateRects[3], plateRects[4],
             mapDesignRect (EditorDesign::badge), mapDesignRect (EditorDesign::ioLamp),
             mapDesignRect (EditorDesign::cardPanel), meterRect };
}

void VelmarEditor::paintColumnShade (juce::Graphics& g, int s, float e)
{
    const auto c = mapDesignRect (EditorDesign::column (s));

    if (e < 1.0f && g.clipRegionIntersects (c))
    {
        g.setColour (columnShadeColour (e));
        g.fillRoundedRectangle (c.toFloat(), 5.0f);
    }
}

void VelmarEditor::paintSingleSectionBackground (juce::Graphics& g, float e)
{
    const int s = shownSection();
    const float W = (float) getWidth(), H = (float) getHeight();

    g.fillAll (juce::Colour (0xff22190f));

    juce::ColourGradient panelFill (juce::Colour (0xfffff1db), 0.0f, 0.0f, juce::Colour (0xffb78c62), W, H, false);
    panelFill.addColour (0.42, juce::Colour (0xfff1d6ae));
    panelFill.addColour (0.87, juce::Colour (0xfff7e3c4));
    g.setGradientFill (panelFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (0.024f * W), 0.055f * W);

    g.setColour (juce::Colour (0xff966a40));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.037f * W), 0.055f * W, 0.003f * W);

    g.setColour (juce::Colour (0xff392515));
    g.setFont (arialFont (0.045f * W, juce::Font::bold));
    drawCentred (g, "VARNO TESSELAN", { 0, nearest (0.063f * H), (int) W, nearest (0.045f * H) });

    const auto c = mapDesignRect (EditorDesign::column (s)).toFloat();
    g.setColour (juce::Colour (0xff8e623b));
    g.fillRoundedRectangle (c.expanded (0.014f * W), 0.047f * W);
    g.setColour (juce::Colour (0xff39291d));
    g.fillRoundedRectangle (c, 0.04f * W);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path columnShape;
        columnShape.addRoundedRectangle (c, 0.04f * W);
        g.reduceClipRegion (columnShape);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        if (columnImage.isValid())
            g.drawImage (columnImage, c);

        if (e < 1.0f)
        {
            g.setColour (juce::Colour (0xff454545).withAlpha (0.8f * (1.0f - e)));
            g.fillRect (c);
        }
    }

    // The lettering below the column meets neither the plate nor the name,
    // which are drawn over this layer.
    g.setColour (juce::Colour (0xff553818));
    g.setFont (arialFont (0.044f * W, juce::Font::bold));
    drawCentred (g, "Ostrand", { 0, nearest (0.877f * H), (int) W, nearest (0.032f * H) });

    g.setFont (juce::Font (0.032f * W));
    drawCentred (g, "Drag to adjust  /  Click to bypass", { 0, nearest (0.917f * H), (int) W, nearest (0.03f * H) });
}

void VelmarEditor::paintFullEdition (juce::Graphics& g)
{
    const float H = (float) getHeight();
    const float on = limiterSwitch->onAmount;

    {
        juce::Graphics::ScopedSaveState state (g);
        excludePlatesDrawnThroughImages (g);
        paintBackdrop (g);
    }

    paintBadgeAndLamp (g);

    if (g.clipRegionIntersects (mapDesignRect (EditorDesign::cardPanel)))
        paintCardPanel (g);

    // With the limiter on the shade is clear and would change no pixel (the
    // meter inside the panel repaints on almost every frame).
    const auto shade = juce::Colour (0xff272622).withAlpha (0.39f * (1.0f - on));

    if (! shade.isTransparent() && g.clipRegionIntersects (limiterPanelRect))
    {
        g.setColour (shade);
        g.fillRoundedRectangle (limiterPanelRect.toFloat(), 0.059f * (float) limiterPanelRect.getWidth());
    }

    // Text is laid out afresh for every call, so lettering outside the
    // repainted area is skipped.
    auto label = [&] (const char* text, juce::Rectangle<int> designArea, float height, juce::Colour colour)
    {
        const auto area = mapDesignRect (designArea);

        const juce::Font font (height, juce::Font::bold);

        withinTextReach (g, area, font, [&]
        {
            g.setFont (font);
            g.setColour (colour);
            g.drawFittedText (text, area, juce::Justification::centred, 1);
        });
    };

    label ("THRESHOLD", EditorDesign::thresholdLabel, 0.02f * H, blend (0xff34302b, 0xff302011, on));
    label ("RELEASE", EditorDesign::releaseLabel, 0.02f * H, blend (0xff34302b, 0xff302011, on));
    label ("CEILING", EditorDesign::ceilingLabel, 0.02f * H, blend (0xff34302b, 0xff302011, look->ceilingAmount));
    label ("TRUE PEAK", EditorDesign::truePeakLabel, 0.018f * H, blend (0xff34302b, 0xff302011, look->ceilingAmount));

    const auto nameFont = arialFont (0.045f * H, juce::Font::bold);

    for (int s = 0; s < 5; ++s)
    {
        const float e = dials[(size_t) (s + Dial::firstSectionDial)]->enabledAmount;
        paintColumnShade (g, s, e);

        if (g.clipRegionIntersects (plateRects[(size_t) s]))
            paintPlate (g, s);

        const auto nameArea = mapDesignRect (EditorDesign::sections[(size_t) s].labelBand);

        withinTextReach (g, nameArea, nameFont, [&]
        {
            g.setColour (sectionNameColour (e));
            g.setFont (nameFont);
            drawCentred (g, EditorDesign::sectionNames[(size_t) s], nameArea);
        });
    }

    if (g.clipRegionIntersects (meterRect))
        paintMeter (g);
}

void VelmarEditor::paintBadgeAndLamp (juce::Graphics& g)
{
    const auto badgeArea = mapDesignRect (EditorDesign::badge);

    if (g.clipRegionIntersects (badgeArea))
    {
        const auto b = badgeArea.toFloat();
        const float bw = b.getWidth(), bh = b.getHeight();

        g.setColour (juce::Colour (0xff121315));
        g.fillRoundedRectangle (b, 0.43f * bh);

        g.setColour (juce::Colour (0xffad895b));
        g.drawRoundedRectangle (b.reduced (0.6f), 0.41f * bh, 1.0f);

        const juce::Rectangle<float> glow (b.getX() + 0.06f * bw, b.getY() + 1.0f,
                                           juce::jmax (0.0f, 0.88f * bw), juce::jmax (0.0f, bh - 2.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe09840).withAlpha (0.2f * badgeFlash + 0.14f),
                                                 glow.getCentre(),
                                                 juce::Colour (0x00ff971c),
                                                 { glow.getRight(), glow.getCentreY() },
                                                 true));
        g.fillRoundedRectangle (glow, 0.33f * bh);

        const auto textColour = blend (0xfff0ddab, 0xffffcc69, badgeFlash)
                                    .interpolatedWith (juce::Colour (0xffffa18a), 0.32f * blinkLed);
        drawBrandMark (g, mapDesignRect (EditorDesign::badgeMark).toFloat(), textColour);

        g.setColour (textColour);
        g.setFont (arialFont (0.62f * bh, juce::Font::bold));
        drawCentred (g, "Ostrand", mapDesignRect (EditorDesign::badgeText));

        const auto lamp = mapDesignRect (EditorDesign::badgeLamp).toFloat();
        g.setOpacity (0.72f);
        g.drawImage (ledUnlit, lamp);

        if (blinkLed > 0.0f)
        {
            g.setOpacity (blinkLed);
            g.drawImage (ledRed, lamp);
        }

        g.setOpacity (1.0f);
    }

    const auto lamp = mapDesignRect (EditorDesign::ioLamp);

    if (g.clipRegionIntersects (lamp))
    {
        g.setOpacity (1.0f);
        g.drawImage (ledLit, lamp.toFloat());

        if (overLed > 0.001f)
        {
            g.setOpacity (overLed);
            g.drawImage (ledRed, lamp.toFloat());
        }

        g.setOpacity (1.0f);
    }
}

void VelmarEditor::paintCardPanel (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (mapDesignRect (EditorDesign::cardPanel));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const float a = cardClock;
    const bool toBack = a < 24.14f;
    const auto& from = toBack ? cardFace : cardBack;
    const auto& to = toBack ? cardBack : cardFace;
    const float p = toBack ? (a - 20.0f) / 0.64f : (a - 24.14f) / 0.64f;

    if (p <= 0.0f)
    {
        drawCard (g, from, 0, 0, 0, 0, 1, 0);
        return;
    }

    if (p >= 1.0f)
    {
        drawCard (g, to, 0, 0, 0, 0, 1, 0);
        return;
    }

    const float d = smoothStep (p / 0.45f);

    if (d < 1.0f)
        drawCard (g, from, -0.2f * d, -0.15f * d, 0.84f * d, -0.095f * d, 1.0f - smoothStep ((p - 0.19f) / 0.26f), 0);

    if (p > 0.2f)
    {
        const float gl = 1.0f - smoothStep ((p - 0.2f) / 0.52f);
        drawCard (g, to, 0.19f * gl, -0.11f * gl, 1.0f - smoothStep ((p - 0.3f) / 0.52f), 0.085f * gl,
                  smoothStep ((p - 0.2f) / 0.2f),
                  smoothStep ((p - 0.74f) / 0.075f) * (1.0f - smoothStep ((p - 0.82f) / 0.18f)));
    }
}

void VelmarEditor::drawCard (juce::Graphics& g, const juce::Image& picture, float dx, float dy, float tilt,
                             float angle, float alpha, float squash) const
{
    const auto cr = mapDesignRect (EditorDesign::card).toFloat();
    const float x = cr.getX(), y = cr.getY(), w = cr.getWidth(), h = cr.getHeight();

    const float ccx = x + w / 2 + w * dx, ccy = y + h / 2 + h * dy;
    const float cw = (1.0f - 0.008f * squash) * w, ch = (1.0f - 0.01f * squash) * h;
    const float cl = ccx - cw / 2, ct = ccy - ch / 2;

    const juce::Rectangle<float> shadowBase (cl + 0.026f * w + 0.07f * w * tilt,
                                             ct + 0.026f * w + 0.065f * h * tilt + 0.8f,
                                             juce::jmax (0.0f, cw - 0.052f * w),
                                             juce::jmax (0.0f, ch - 0.052f * w));

    for (int n = 3; n >= 0; --n)
    {
        const float u = (0.66f * tilt + 0.28f) * (float) n;
        g.setColour (juce::Colour (0xff402611).withAlpha ((0.085f - 0.01f * (float) n) * alpha));
        g.fillRoundedRectangle (shadowBase.expanded (u), u + 4.0f);
    }

    if (! picture.isValid())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (alpha);
    g.addTransform (juce::AffineTransform::rotation (angle, ccx, ccy));

    const juce::Rectangle<float> cardRect (cl, ct, cw, ch);

    if (tilt < 0.001f)
    {
        g.drawImage (picture, cardRect);
        return;
    }

    // The card leans back about its bottom edge: seven strips, each an
    // affine image of its rows, narrower and shifted toward the top.
    struct Edge { float left, right, y; };

    auto edgeAt = [&] (float f)
    {
        const float tf = (1.0f - f) * tilt;
        const float hw = (1.0f - 0.11f * tf) * cw / 2;
        const float sh = 0.036f * cw * tf;
        return Edge { cl + cw / 2 - hw - sh, cl + cw / 2 + hw - sh, ct + (0.11f * tf * tf + f) * ch };
    };

    const float pw = (float) picture.getWidth(), ph = (float) picture.getHeight();
    constexpr int strips = 7;

    for (int k = 0; k < strips; ++k)
    {
        const float fTop = (float) k / strips, fBottom = (float) (k + 1) / strips;
        const auto top = edgeAt (fTop), bottom = edgeAt (fBottom);

        juce::Path quad;
        quad.startNewSubPath (top.left, top.y);
        quad.lineTo (top.right, top.y);
        quad.lineTo (bottom.right, bottom.y);
        quad.lineTo (bottom.left, bottom.y);
        quad.closeSubPath();

        juce::Graphics::ScopedSaveState stripState (g);
        g.reduceClipRegion (quad);

        // Rows outside the strip land outside the quadrilateral and are clipped away.
        g.drawImageTransformed (picture, juce::AffineTransform::fromTargetPoints (
                                             0.0f, fTop * ph, top.left, top.y,
                                             pw, fTop * ph, top.right, top.y,
                                             0.0f, fBottom * ph, bottom.left, bottom.y));
    }
}

void VelmarEditor::paintMeter (juce::Graphics& g)
{
    const auto m = meterRect.toFloat();
    const float mw = m.getWidth(), mh = m.getHeight();
    const float on = limiterSwitch->onAmount;

    {
        // The renderer sizes a fill's work by the whole clip, which on most
        // frames spans the window: cut to the meter first, a pixel wider so
        // that the fill's edges on the meter's border are not pulled in (the
        // pixels are the same).
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (meterRect.expanded (1));
        g.setColour (juce::Colour (0xff382519));
        g.fillRoundedRectangle (m, 7.0f);
    }

    const float lit = (float) EditorDesign::meterSegments * juce::jlimit (0.0f, 1.0f, 2.1f * reductionShown) * on;
    const float left = m.getX() + 0.21f * mw;
    const float top = m.getY() + 0.07f * mh;
    const float usableWidth = juce::jmax (0.0f, 0.58f * mw);
    const float usableHeight = juce::jmax (0.0f, 0.86f * mh);
    const float step = usableHeight / (float) EditorDesign::meterSegments;
    const float cx = left + usableWidth / 2;
    const float bottom = top + usableHeight;
    const float segmentWidth = (float) meterUnlit.getWidth(), segmentHeight = (float) meterUnlit.getHeight();

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (meterRect);

    for (int i = 0; i < EditorDesign::meterSegments; ++i)
    {
        const int px = (int) nearestf (cx - segmentWidth / 2);
        const int py = (int) nearestf (bottom - ((float) i + 0.5f) * step - segmentHeight / 2);

        g.setOpacity (0.45f + 0.55f * on);
        WindowComposition::drawImageAt (g, meterUnlit, px, py);

        if (lit - (float) i > 0.0f)
        {
            g.setOpacity (juce::jmin (1.0f, lit - (float) i));
            WindowComposition::drawImageAt (g, i == EditorDesign::meterSegments - 1 ? meterRed : meterLit, px, py);
        }
    }
}
