// The five animated section plates. Each is drawn from the timer's
// animation state and its section dial's smoothed values only, so a repaint
// of a plate's rectangle redraws it from scratch.
#include "VelmarEditor.h"

#include "Dial.h"
#include "EditorDesign.h"
#include "EllipseOutline.h"
#include "PixelFills.h"
#include "SectionTable.h"
#include "SmallEllipses.h"
#include "WindowComposition.h"

#include <cmath>
#include <cstring>

namespace
{
    juce::Colour withAlpha (juce::uint32 colour, float alpha)
    {
        return juce::Colour (colour).withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
    }

    void setOpacity (juce::Graphics& g, float opacity)
    {
        g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    }

    // A radial fill from colour inner at the centre to outer at distance radius.
    juce::ColourGradient radial (juce::Colour inner, juce::Colour outer, juce::Point<float> centre, float radius)
    {
        return juce::ColourGradient (inner, centre, outer, centre.translated (radius, 0.0f), true);
    }

    // The alpha byte the renderer draws a picture with at opacity.
    int opacityByte (float opacity)
    {
        return juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, opacity)).getAlpha();
    }

    // The Mireth sparks on plate p: calls spark (glow, glow colour, core,
    // core colour) for each, in drawing order. Sparks on a golden-angle
    // spiral over a sphere turning about its vertical axis, nearer ones
    // larger and brighter.
    template <typename Spark>
    void forEachSpark (juce::Rectangle<float> p, float e, float v, float beatPulse, float angle, Spark&& spark)
    {
        const float h = p.getHeight();
        const float cx = p.getCentreX(), cy = p.getCentreY();
        const float d = (0.65f * v + 0.35f) * beatPulse;
        const float radius = (0.42f - 0.13f * v + 0.14f * d) * h;
        const float A = angle;
        const float cosA = std::cos (A), sinA = std::sin (A);
        const float b0 = (0.75f * v + 0.25f) * e;
        const float kg = 0.23f * d + 0.12f;
        constexpr int sparks = 72;

        for (int i = 0; i < sparks; ++i)
        {
            const float yn = 1.0f - 2.0f * ((float) i + 0.5f) / (float) sparks;
            const float rn = std::sqrt (1.0f - yn * yn);
            const float th = 2.399963f * (float) i;
            const float z = rn * std::sin (th) * cosA + rn * std::cos (th) * sinA;
            const float xn = rn * std::cos (th) * cosA - rn * std::sin (th) * sinA;
            const float twinkle = 0.93f + 0.07f * std::sin (2.0f * A + 1.7f * (float) i);
            const float perspective = 1.0f / (1.0f - 0.25f * z);
            const float brightness = (0.31f * z + 0.58f + 0.11f * d) * b0;
            const float size = (0.011f * v + 0.017f + 0.008f * d) * h * perspective;
            const float X = cx + xn * radius * 1.2f * perspective * twinkle - size / 2;
            const float Y = cy + yn * radius * perspective * twinkle - size / 2;

            spark (juce::Rectangle<float> { X - 0.64f * size, Y - 0.64f * size, 2.28f * size, 2.28f * size },
                   withAlpha (0xffff8326, kg * brightness),
                   juce::Rectangle<float> { X, Y, size, size },
                   juce::Colour (0xffffcc73)
                       .interpolatedWith (juce::Colour (0xfffff0c7), juce::jlimit (0.0f, 1.0f, 0.6f * (z + d)))
                       .withAlpha (juce::jlimit (0.0f, 1.0f, brightness)));
        }
    }
}

void VelmarEditor::paintPlate (juce::Graphics& g, int s)
{
    const auto plate = plateRects[(size_t) s];

    if (! backdropInUse().isValid() || plate.getWidth() <= 0 || plate.getHeight() <= 0)
        return;

    const auto& dial = *dials[(size_t) (s + Dial::firstSectionDial)];
    const float e = dial.enabledAmount;
    const float v = dial.valueAmount;
    const auto p = plate.toFloat();

    if (platePaintedThroughImage (g, s))
    {
        paintPlateThroughImage (g, s, e, v);
        return;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plate);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (e > 0.001f)
    {
        setOpacity (g, e);

        switch (s)
        {
            case SectionRow::gorm:   paintGormPlate (g, p, e, v); break;
            case SectionRow::vessa:  paintVessaPlate (g, e, v); break;
            case SectionRow::lumo:   if (v > 0.0f) paintLumoSun (g, p, e, v); break;
            case SectionRow::krisp:  paintKrispWave (g, p, e, v); break;
            case SectionRow::mireth: if (v > 0.0f) paintMirethSparks (g, p, e, v); break;
            default: break;
        }
    }

    if (e < 0.999f)
    {
        g.setOpacity (1.0f);
        g.setColour (withAlpha (0xffa9a9a9, 1.0f - e));
        g.setFont (juce::Font (0.038f * (float) getHeight(), juce::Font::bold));
        g.drawText ("OFF", p, juce::Justification::centred, true);
    }
}

bool VelmarEditor::platePaintedThroughImage (juce::Graphics& g, int s) const
{
    if (! platesThroughImages
        || (s != SectionRow::vessa && s != SectionRow::lumo && s != SectionRow::mireth && s != SectionRow::krisp)
        || ! backdropInUse().isValid() || plateRects[(size_t) s].isEmpty())
        return false;

    const auto& dial = *dials[(size_t) (s + Dial::firstSectionDial)];

    return dial.enabledAmount >= 0.999f && (s == SectionRow::vessa || s == SectionRow::krisp || dial.valueAmount > 0.0f)
           && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f
           && (isFullEdition() || plateClearOfColumnEdges());
}

void VelmarEditor::paintPlateThroughImage (juce::Graphics& g, int s, float e, float v)
{
    const auto plate = plateRects[(size_t) s];

    auto& image = plateImages[(size_t) s];
    const auto& base = plateBase (s, e);

    // The picture takes the base's format: an opaque base is kept as RGB,
    // and an RGB picture is copied to the window where an ARGB one is
    // blended pixel by pixel (to the same pixels, as nothing drawn on an
    // opaque pixel leaves it translucent).
    const bool fromBase = base.getBounds() == juce::Rectangle<int> (plate.getWidth(), plate.getHeight())
                          && (base.getFormat() == juce::Image::ARGB || base.getFormat() == juce::Image::RGB);
    const auto format = fromBase ? base.getFormat() : juce::Image::ARGB;

    if (image.getWidth() != plate.getWidth() || image.getHeight() != plate.getHeight() || image.getFormat() != format)
        image = juce::Image (format, plate.getWidth(), plate.getHeight(), false, juce::SoftwareImageType());

    // The plate's own drawing in the picture's coordinates, as the window's
    // drawing would clip it to the plate.
    auto plateGraphics = [&] (juce::Graphics& pg)
    {
        pg.setOrigin (-plate.getPosition());
        pg.reduceClipRegion (plate);
        pg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        setOpacity (pg, e);
    };

    if (fromBase)
    {
        const juce::Image::BitmapData from (base, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < plate.getHeight(); ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (plate.getWidth() * from.pixelStride));
    }
    else if (! copyBeneathPlate (image, s))
    {
        juce::Graphics beneath (image);
        beneath.setOrigin (-plate.getPosition());
        paintBeneathPlate (beneath, s);
    }

    const juce::Rectangle<int> whole (plate.getWidth(), plate.getHeight());

    if (s == SectionRow::vessa)
    {
        for (size_t i = 0; i < reelImages.size(); ++i)
        {
            const auto r = mapDesignRect (EditorDesign::reels[i]).toFloat();
            const auto& reel = reelImages[i];

            if (! reel.isValid())
                continue;

            // What Graphics makes of the turn added to the context and the
            // picture stretched into r.
            const auto turn = juce::AffineTransform::rotation (reelAngle, r.getCentreX(), r.getCentreY())
                                  .translated ((float) -plate.getX(), (float) -plate.getY());
            const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                       .getTransformToFit (reel.getBounds().toFloat(), r)
                                       .followedBy (turn);
            bool drawn;

            {
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
                drawn = PixelFills::drawImageTransformed (pixels, whole, reel, transform, opacityByte (e));
            }

            if (! drawn)
            {
                juce::Graphics pg (image);
                plateGraphics (pg);
                pg.addTransform (juce::AffineTransform::rotation (reelAngle, r.getCentreX(), r.getCentreY()));
                pg.drawImage (reel, r);
            }
        }

        if (vessaBaseHoldsLamps())
        {
            // The lamps' unchanging parts are in the base: only the lit
            // pictures are drawn, straight into the pixels where possible,
            // from samples kept while the layout stands (only their
            // brightness changes from frame to frame).
            const int alpha = opacityByte (vessaLampBrightness (e, v));
            static_assert (std::tuple_size_v<decltype (vessaLampSamples)>
                           == std::tuple_size_v<std::remove_const_t<decltype (EditorDesign::vessaLamps)>>);

            for (size_t k = 0; k < EditorDesign::vessaLamps.size(); ++k)
            {
                const auto l = mapDesignRect (EditorDesign::vessaLamps[k]).toFloat();
                const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                           .getTransformToFit (ledLit.getBounds().toFloat(), l)
                                           .translated ((float) -plate.getX(), (float) -plate.getY());
                auto& lamp = vessaLampSamples[k];
                const bool drawn = lamp.prepare (image.getWidth(), image.getHeight(), whole, ledLit, transform);

                if (drawn)
                {
                    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
                    lamp.blend (pixels, alpha);
                }
                else
                {
                    juce::Graphics pg (image);
                    plateGraphics (pg);
                    setOpacity (pg, vessaLampBrightness (e, v));
                    pg.drawImage (ledLit, l);
                }
            }
        }
        else
        {
            juce::Graphics pg (image);
            plateGraphics (pg);
            paintVessaLamps (pg, e, v);
        }
    }
    else if (s == SectionRow::lumo)
    {
        // The glow and the turned frames, blended straight into the pixels
        // as the window's Graphics would blend each cached layer.
        paintSunLayers (plate.toFloat(), e, v, [&] (CachedLayer& layer, const CachedLayer::Key& key, float opacity,
                                                   const LayerDrawing& draw, const LayerPixels& drawPixels)
        {
            if (key.area.isEmpty())
                return;

            const auto& picture = layer.drawnImage (key, draw, drawPixels);
            bool drawn;

            {
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
                drawn = PixelFills::drawImageAt (pixels, picture, key.area.getPosition() - plate.getPosition(), opacityByte (opacity));
            }

            if (! drawn)
            {
                juce::Graphics pg (image);
                plateGraphics (pg);
                setOpacity (pg, opacity);
                pg.drawImageAt (picture, key.area.getX(), key.area.getY());
            }
        });
    }
    else if (s == SectionRow::krisp)
    {
        // The baseline is in the base; the wave's strokes are filled straight
        // into the pixels from their outlines.
        if (! fromBase)
        {
            juce::Graphics pg (image);
            plateGraphics (pg);
            paintKrispBaseline (pg, plate.toFloat(), e);
        }

        if (layOutKrispWave (plate.toFloat(), v))
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
            const auto clip = krispStrokeClip().getIntersection (plate);

            for (const auto& stroke : krispStrokes (e))
            {
                krispOutline.make (krispPoints.data(), (int) krispPoints.size(), stroke.thickness);
                const auto& corners = krispOutline.corners();
                PixelFills::fillPolygon (pixels, plate.getPosition(), clip, plateTable, corners.data(), (int) corners.size(),
                                         krispOutline.returnStart(), stroke.colour);
            }
        }
    }
    else
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        auto fillEllipse = [&] (juce::Rectangle<float> area, juce::Colour colour)
        {
            EllipseOutline::make (area, sparkCorners);
            PixelFills::fillPolygon (pixels, plate.getPosition(), plate, plateTable, sparkCorners.data(), (int) sparkCorners.size(),
                                     (int) sparkCorners.size() / 2, colour);
        };

        forEachSpark (plate.toFloat(), e, v, beatPulse, mirethAngle,
                      [&] (juce::Rectangle<float> glow, juce::Colour glowColour, juce::Rectangle<float> core, juce::Colour coreColour)
                      {
                          noteSparkShown (glow);
                          fillEllipse (glow, glowColour);
                          fillEllipse (core, coreColour);
                      });
    }

    // (Cut to the plate first, as a copy's pixels are the same under any clip.)
    juce::Graphics::ScopedSaveState state (g);

    if (! g.reduceClipRegion (plate))
        return;

    g.setOpacity (1.0f);
    WindowComposition::drawImageAt (g, image, plate.getX(), plate.getY());

    // The Lumo sun's spots go over the picture, clipped to the sun's disc.
    if (s == SectionRow::lumo)
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        paintSunspots (g, plate.toFloat(), e, v);
    }
}

const juce::Image& VelmarEditor::plateBase (int s, float e)
{
    const bool withLamps = s == SectionRow::vessa && vessaBaseHoldsLamps();
    const CachedLayer::Key key { plateRects[(size_t) s],
                                 { e, (float) getWidth(), (float) getHeight(), withLamps ? 1.0f : 0.0f },
                                 backdropInUse().getPixelData() };

    return plateBases[(size_t) s].drawnImage (key, [this, s, e, withLamps] (juce::Graphics& layer)
    {
        paintBeneathPlate (layer, s);

        if (withLamps)
        {
            layer.reduceClipRegion (plateRects[(size_t) SectionRow::vessa]);
            layer.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            paintVessaLampBases (layer, e);
        }

        // The Krisp baseline changes only with e too.
        if (s == SectionRow::krisp)
        {
            layer.reduceClipRegion (plateRects[(size_t) s]);
            paintKrispBaseline (layer, plateRects[(size_t) s].toFloat(), e);
        }
    });
}

void VelmarEditor::paintGormPlate (juce::Graphics& g, juce::Rectangle<float> p, float e, float v)
{
    // The pulse is shown in steps that move the picture's edges by a fraction
    // of a pixel; each step is drawn once for the plate's size, the knob and
    // the enabled amount, then copied.
    const int level = gormPulseLevel (gormPulse);
    const float pulse = (float) level / (float) gormPulseSteps;

    g.setOpacity (1.0f);
    gormLayers[(size_t) level].paint (g, { plateRects[(size_t) SectionRow::gorm], { e, v, pulse }, gormPicture.getPixelData() },
                                      [&] (juce::Graphics& layer)
                                      {
                                          layer.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                                          setOpacity (layer, e);
                                          drawGormPicture (layer, p, e, v, pulse);
                                      });
}

void VelmarEditor::drawGormPicture (juce::Graphics& g, juce::Rectangle<float> p, float e, float v, float pulse) const
{
    const float glow = v * pulse;
    const float w = p.getWidth(), h = p.getHeight();
    const auto centre = p.getCentre();
    const float pw = (0.36f * v + 0.64f + 0.065f * glow) * w;
    const float ph = (0.16f * v + 0.84f + 0.045f * glow) * h;
    const auto picture = juce::Rectangle<float> (pw, ph).withCentre (centre);

    if (v > 0.0f)
    {
        const float margin = 0.13f * w * v;
        g.setGradientFill (radial (withAlpha (0xffff991c, (0.11f * glow + 0.095f) * v * v * e),
                                   juce::Colour (0x00ff991c), centre, pw / 2 + margin));
        g.fillEllipse (picture.expanded (margin));
    }

    setOpacity (g, (0.78f * v + 0.22f) * e);
    g.drawImage (gormPicture, picture);
}

void VelmarEditor::paintVessaPlate (juce::Graphics& g, float e, float v)
{
    for (size_t i = 0; i < reelImages.size(); ++i)
    {
        const auto r = mapDesignRect (EditorDesign::reels[i]).toFloat();
        juce::Graphics::ScopedSaveState state (g);
        setOpacity (g, e);
        g.addTransform (juce::AffineTransform::rotation (reelAngle, r.getCentreX(), r.getCentreY()));
        g.drawImage (reelImages[i], r);
    }

    paintVessaLamps (g, e, v);
}

float VelmarEditor::vessaLampBrightness (float e, float v) const
{
    return juce::jlimit (0.0f, 1.0f, (0.42f * lampPulse + 0.58f * levelShown) * v * 1.8f) * e;
}

void VelmarEditor::paintVessaLamps (juce::Graphics& g, float e, float v)
{
    // (The two lamps lie apart, so each one's lit picture may come after
    // both bases.)
    paintVessaLampBases (g, e);
    setOpacity (g, vessaLampBrightness (e, v));

    for (const auto& lampDesign : EditorDesign::vessaLamps)
        g.drawImage (ledLit, mapDesignRect (lampDesign).toFloat());
}

void VelmarEditor::paintVessaLampBases (juce::Graphics& g, float e)
{
    for (const auto& lampDesign : EditorDesign::vessaLamps)
    {
        const auto l = mapDesignRect (lampDesign).toFloat();
        g.setColour (withAlpha (0xff362719, e));
        fillSmallEllipse (g, l.reduced (0.19f * l.getWidth()));
        setOpacity (g, e);
        g.drawImage (ledUnlit, l);
    }
}

bool VelmarEditor::lampsClearOfReels() const
{
    // A reel's sample for a pixel blends the four picture pixels around the
    // point the pixel's centre maps to, so it is clear unless that point
    // lies within visibleRadius + sqrt 2 of the picture's centre; a lamp
    // draws only on the pixels of its (whole-pixel) rectangle.
    for (size_t i = 0; i < reelImages.size(); ++i)
    {
        const auto& reel = reelImages[i];

        if (! reel.isValid())
            continue;

        const auto r = mapDesignRect (EditorDesign::reels[i]).toFloat();
        const float scale = juce::jmax (r.getWidth() / (float) reel.getWidth(), r.getHeight() / (float) reel.getHeight());
        const float reach = (reelReach[i] + 1.5f) * scale + 0.25f;
        const auto centre = r.getCentre();

        for (const auto& lampDesign : EditorDesign::vessaLamps)
        {
            const auto l = mapDesignRect (lampDesign).toFloat();

            if (l.isEmpty())
                continue;

            // The lamp's pixel centre nearest to the reel's centre.
            const juce::Point<float> nearest (juce::jlimit (l.getX() + 0.5f, l.getRight() - 0.5f, centre.x),
                                              juce::jlimit (l.getY() + 0.5f, l.getBottom() - 0.5f, centre.y));

            if (nearest.getDistanceFrom (centre) <= reach)
                return false;
        }
    }

    return true;
}

namespace
{
    // The Lumo sun's size and strength for the knob v and enabled amount e on plate p.
    struct Sun
    {
        Sun (juce::Rectangle<float> p, float e, float v)
            : k ((3.0f - 2.0f * v) * v * v),
              size ((0.66f * k + 0.22f) * p.getHeight()),
              centre (p.getCentre()),
              square (juce::Rectangle<float> (size, size).withCentre (centre)),
              a (std::pow (v, 0.82f) * e)
        {
        }

        float k, size;
        juce::Point<float> centre;
        juce::Rectangle<float> square;
        float a;
    };
}

void VelmarEditor::paintLumoSun (juce::Graphics& g, juce::Rectangle<float> p, float e, float v)
{
    paintSunLayers (p, e, v, [&g] (CachedLayer& layer, const CachedLayer::Key& key, float opacity, const LayerDrawing& draw,
                                   const LayerPixels& drawPixels)
    {
        setOpacity (g, opacity);
        layer.paint (g, key, draw, drawPixels);
    });

    paintSunspots (g, p, e, v);
}

void VelmarEditor::paintSunLayers (juce::Rectangle<float> p, float e, float v, const SunLayer& drawLayer)
{
    const Sun sunShape (p, e, v);
    const float k = sunShape.k, size = sunShape.size, a = sunShape.a;
    const auto sunColour = juce::Colour (0xffffdf93).interpolatedWith (juce::Colour (0xffff3614), k);
    const auto centre = sunShape.centre;
    const auto sun = sunShape.square;
    const auto plate = plateRects[(size_t) SectionRow::lumo];

    // The glow follows the high band in steps (at most two grey levels at
    // its bright centre and under a pixel of reach, on a glow that fades out
    // softly), each step drawn once per size, knob and enabled amount.
    {
        const int level = sunHighLevel (highShown);
        const float high = (float) level / (float) sunHighSteps;
        const float q = (0.55f * high + 0.45f) * v;
        const float margin = (0.14f * q + 0.08f) * size;
        const auto glow = sun.expanded (margin);

        drawLayer (sunGlowLayers[(size_t) level],
                   { glow.getSmallestIntegerContainer().getIntersection (plate), { e, v, high, p.getHeight() } }, 1.0f,
                   [&] (juce::Graphics& layer)
                   {
                       layer.setGradientFill (radial (sunColour.withAlpha (juce::jlimit (0.0f, 1.0f, (0.45f * q + 0.32f) * a)),
                                                      sunColour.withAlpha (0.0f), centre, size / 2 + margin));
                       layer.fillEllipse (glow);
                   },
                   {});
    }

    // Frames 4..35 loop; 0..3 fade in over the loop's last positions so the
    // wrap does not jump. The sun turns very slowly, so each frame is drawn
    // turned once per step of the angle (a step moves the sun's rim by under
    // half a pixel) and then copied at its opacity; a new step starts the
    // turned frames afresh.
    const int angleLevel = juce::roundToInt (sunAngle / sunAngleStep);
    const auto turn = juce::AffineTransform::rotation ((float) angleLevel * sunAngleStep, centre.x, centre.y);
    const auto turnedArea = sun.transformedBy (turn).getSmallestIntegerContainer().getIntersection (plate);

    if (angleLevel != sunFramesAngleLevel)
    {
        sunFrameLayers.clear();
        sunFramesAngleLevel = angleLevel;
    }

    auto drawTurned = [&] (const juce::Image& frame, int slot, float opacity)
    {
        drawLayer (sunFrameLayers[slot], { turnedArea, { v, size, p.getHeight() }, frame.getPixelData() }, opacity,
                   [&] (juce::Graphics& layer)
                   {
                       layer.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                       layer.addTransform (turn);
                       layer.drawImage (frame, sun);
                   },
                   [&] (juce::Image& layer)
                   {
                       // What the Graphics above makes of the turn and the
                       // frame stretched into the sun's square.
                       const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                                  .getTransformToFit (frame.getBounds().toFloat(), sun)
                                                  .followedBy (turn.translated ((float) -turnedArea.getX(),
                                                                                (float) -turnedArea.getY()));
                       const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
                       return PixelFills::drawImageTransformed (pixels, layer.getBounds(), frame, transform, 255);
                   });
    };

    auto drawFrame = [&] (int i, float alpha)
    {
        i = juce::jlimit (0, (int) paleFrames.size() - 1, i);

        if (k < 0.999f)
            drawTurned (paleFrames[(size_t) i], 2 * i, alpha);

        if (k > 0.0f)
            drawTurned (footageFrames[(size_t) i], 2 * i + 1, k * alpha);
    };

    const int f = juce::jlimit (0, 31, (int) lumoFrame);
    drawFrame (f + 4, a);

    if (f < 31)
        drawFrame (f + 5, (lumoFrame - (float) f) * a);

    if (lumoFrame > 28.0f)
        drawFrame (f - 28, 0.25f * (lumoFrame - 28.0f) * a);
}

void VelmarEditor::paintSunspots (juce::Graphics& g, juce::Rectangle<float> p, float e, float v)
{
    const Sun sun (p, e, v);
    const auto centre = sun.centre;
    const float r = 0.425f * sun.size;

    // The spots on the near side, in drawing order.
    std::array<juce::Rectangle<float>, 3> spots;
    int numSpots = 0;

    for (int i = 0; i < 3; ++i)
    {
        const float angle = 1.57f * (float) i + sunspotAngle;
        const float c = std::cos (angle);

        if (c <= 0.0f)
            continue;   // on the far side

        const float j = i == 0 ? 1.0f : 0.46f + 0.06f * (float) i;
        spots[(size_t) numSpots++] = juce::Rectangle<float> (0.45f * r * c * j, 0.3f * r * j)
                                         .withCentre ({ centre.x + 0.86f * r * std::sin (angle),
                                                        centre.y + (0.23f - 0.34f * (float) i) * r });
    }

    if (numSpots == 0)
        return;

    juce::Graphics::ScopedSaveState state (g);

    // The disc's edge table is built over the clip's bounds. Cut to the rows
    // the spots reach first, where that leaves the bounds' left and right
    // edges where they are: each row of the table, and so each pixel, is the
    // same over fewer rows.
    {
        auto rows = spots[0];

        for (int i = 1; i < numSpots; ++i)
            rows = rows.getUnion (spots[(size_t) i]);

        const auto bounds = g.getClipBounds();
        const auto reach = rows.getSmallestIntegerContainer().expanded (0, 1);
        const juce::Rectangle<int> band (bounds.getX(), reach.getY(), bounds.getWidth(), reach.getHeight());

        g.saveState();

        if (! g.reduceClipRegion (band))
        {
            g.restoreState();
            return;
        }

        const auto cut = g.getClipBounds();

        if (cut.getX() != bounds.getX() || cut.getRight() != bounds.getRight())
        {
            g.restoreState();
            g.saveState();
        }
    }

    juce::Path disc;
    disc.addEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
    g.reduceClipRegion (disc);
    setOpacity (g, 0.9f * sun.a);

    for (int i = 0; i < numSpots; ++i)
        g.drawImage (sunspotDecal, spots[(size_t) i]);

    g.restoreState();
}

namespace
{
    // The Krisp wave's band on plate p: its left end, width, height and
    // centre line.
    struct WaveBand
    {
        explicit WaveBand (juce::Rectangle<float> p)
            : x0 (p.getX() + 0.035f * p.getWidth()),
              iw (juce::jmax (0.0f, 0.93f * p.getWidth())),
              bh (juce::jmax (0.0f, 0.66f * p.getHeight())),
              cy (p.getCentreY())
        {
        }

        float x0, iw, bh, cy;
    };
}

void VelmarEditor::paintKrispBaseline (juce::Graphics& g, juce::Rectangle<float> p, float e) const
{
    const WaveBand band (p);
    g.setOpacity (1.0f);
    g.setColour (withAlpha (0xffffbd65, 0.14f * e));
    g.drawHorizontalLine ((int) std::nearbyint (band.cy), band.x0, band.x0 + band.iw);
}

bool VelmarEditor::layOutKrispWave (juce::Rectangle<float> p, float v)
{
    if (levelShown < 0.003f)
        return false;

    const WaveBand band (p);
    float peak = 0.0f;

    for (float x : historyCopy)
        peak = juce::jmax (peak, std::abs (x));

    const float gain = (0.42f * v + 0.5f) / juce::jmax (peak, 0.1f);
    constexpr int points = DisplaySnapshot::historySize;

    for (int i = 0; i < points; ++i)
    {
        const float t = (float) i / (float) (points - 1);
        const float edgeFade = juce::jmin (1.0f, 12.0f * juce::jmin (t, 1.0f - t));
        const float a = juce::jlimit (-1.0f, 1.0f, gain * historyCopy[(size_t) i]);
        krispPoints[(size_t) i] = { band.x0 + band.iw * t, band.cy - edgeFade * a * band.bh * 0.48f };
    }

    return true;
}

std::array<VelmarEditor::WaveStroke, 2> VelmarEditor::krispStrokes (float e) const
{
    const float level = juce::jlimit (0.0f, 1.0f, 1.65f * levelShown) * e;

    return { { { 4.3f, withAlpha (0xffff8a28, (0.16f * levelRise + 0.12f) * level) },
               { 1.15f, withAlpha (0xffffce72, level) } } };
}

juce::Rectangle<int> VelmarEditor::krispStrokeClip() const
{
    // The renderer sizes its work for a stroke by the clip's height; the wave
    // often spans far less than the plate.
    auto left = krispPoints[0].x, right = left, top = krispPoints[0].y, bottom = top;

    for (const auto& point : krispPoints)
    {
        left = juce::jmin (left, point.x);
        right = juce::jmax (right, point.x);
        top = juce::jmin (top, point.y);
        bottom = juce::jmax (bottom, point.y);
    }

    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).expanded (4.3f).getSmallestIntegerContainer();
}

void VelmarEditor::paintKrispWave (juce::Graphics& g, juce::Rectangle<float> p, float e, float v)
{
    paintKrispBaseline (g, p, e);

    if (! layOutKrispWave (p, v))
        return;

    juce::Path wave;
    wave.preallocateSpace (3 * (int) krispPoints.size() + 3);
    wave.startNewSubPath (krispPoints[0]);

    for (size_t i = 1; i < krispPoints.size(); ++i)
        wave.lineTo (krispPoints[i]);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (krispStrokeClip());

    for (const auto& stroke : krispStrokes (e))
    {
        g.setColour (stroke.colour);
        g.strokePath (wave, juce::PathStrokeType (stroke.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}

juce::Rectangle<int> VelmarEditor::krispWaveArea() const
{
    const auto plate = plateRects[(size_t) SectionRow::krisp];

    if (dials[(size_t) (3 + Dial::firstSectionDial)]->enabledAmount < 0.999f)
        return plate;

    // Every point of the wave lies within 0.48 of the band's height of the
    // centre line, and the strokes reach at most half their width (4.3)
    // beyond the points; a pixel of margin for the anti-aliased edges.
    const WaveBand wave (plate.toFloat());
    const float reach = 0.48f * wave.bh;
    const juce::Rectangle<float> band (wave.x0, wave.cy - reach, wave.iw, 2.0f * reach);

    return band.expanded (4.3f).getSmallestIntegerContainer().expanded (1).getIntersection (plate);
}

namespace
{
    // The pixels a fill of the ellipse in glow can change.
    juce::Rectangle<int> sparkReach (juce::Rectangle<float> glow)
    {
        return glow.getSmallestIntegerContainer().expanded (1);
    }
}

void VelmarEditor::noteSparkShown (juce::Rectangle<float> glow)
{
    mirethSparksShown = mirethSparksShown.isEmpty() ? sparkReach (glow) : mirethSparksShown.getUnion (sparkReach (glow));
}

juce::Rectangle<int> VelmarEditor::mirethSparksArea() const
{
    const auto plate = plateRects[(size_t) SectionRow::mireth];
    const auto& dial = *dials[(size_t) (4 + Dial::firstSectionDial)];

    if (dial.enabledAmount < 0.999f || dial.valueAmount <= 0.0f)
        return plate;

    juce::Rectangle<int> area;

    forEachSpark (plate.toFloat(), dial.enabledAmount, dial.valueAmount, beatPulse, mirethAngle,
                  [&area] (juce::Rectangle<float> glow, juce::Colour, juce::Rectangle<float>, juce::Colour)
                  {
                      area = area.isEmpty() ? sparkReach (glow) : area.getUnion (sparkReach (glow));
                  });

    return area.getIntersection (plate);
}

juce::Rectangle<int> VelmarEditor::lumoSunArea() const
{
    const auto plate = plateRects[(size_t) SectionRow::lumo];
    const auto& dial = *dials[(size_t) (2 + Dial::firstSectionDial)];

    if (dial.enabledAmount < 0.999f)
        return plate;

    // As paintLumoSun sizes the sun: its frames turned about the centre reach
    // at most half the diagonal of its square, its glow (q at most v) half
    // its size and the glow's margin; the spots lie on the disc.
    const float v = dial.valueAmount;
    const float k = (3.0f - 2.0f * v) * v * v;
    const float size = (0.66f * k + 0.22f) * (float) plate.getHeight();
    const float reach = juce::jmax (0.7072f * size, (0.5f + 0.14f * v + 0.08f) * size) + 1.0f;
    const auto centre = plate.toFloat().getCentre();

    return juce::Rectangle<float> (centre.x - reach, centre.y - reach, 2.0f * reach, 2.0f * reach)
        .getSmallestIntegerContainer().expanded (1).getIntersection (plate);
}

void VelmarEditor::paintMirethSparks (juce::Graphics& g, juce::Rectangle<float> p, float e, float v)
{
    g.setOpacity (1.0f);
    forEachSpark (p, e, v, beatPulse, mirethAngle,
                  [&] (juce::Rectangle<float> glow, juce::Colour glowColour, juce::Rectangle<float> core, juce::Colour coreColour)
                  {
                      noteSparkShown (glow);
                      fillEllipseInEllipse (g, glow, glowColour, core, coreColour);
                  });
}
