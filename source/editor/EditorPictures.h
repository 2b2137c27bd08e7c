#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <initializer_list>

// The embedded pictures and the pictures the editor derives from them once,
// while it is constructed.
//
// Every function here leaves its input untouched: a decoded picture may be
// shared with the framework's image cache, so anything that changes pixels
// works on an independent copy. An empty input gives an empty result.

// Lookup names of the embedded pictures (file name with '.' replaced by '_').
namespace PictureNames
{
    inline constexpr const char* backdrop     = "AshmereBackdrop_png";
    inline constexpr const char* sprites      = "AshmereSprites_png";
    inline constexpr const char* logo         = "VelmarOstrand_jpg";
    inline constexpr const char* lamps        = "VelmarLed_png";
    inline constexpr const char* knob         = "VelmarKnob_png";
    inline constexpr const char* solarFootage = "VelmarSolarFootage_png";
    inline constexpr const char* solarPale    = "VelmarSolarPale_png";
    inline constexpr const char* sunspots     = "VelmarSunspots_jpg";
    inline constexpr const char* pokerCard    = "VelmarPokerCard_png";

    // In table order.
    inline constexpr std::array<const char*, 9> all { backdrop, sprites, logo, lamps, knob,
                                                      solarFootage, solarPale, sunspots, pokerCard };
}

// Where the pictures' elements sit in the editor's 2048 x 683 design space.
namespace PictureLayout
{
    inline constexpr int designWidth = 2048;
    inline constexpr int designHeight = 683;
    inline constexpr int sectionCount = 5;

    // Section columns (y 195, height 364), by section-table row.
    struct Column { int x, width; };
    inline constexpr Column columns[sectionCount] { { 365, 229 }, { 605, 276 }, { 893, 231 },
                                                    { 1135, 245 }, { 1390, 245 } };
    inline constexpr int columnTop = 195;
    inline constexpr int columnHeight = 364;

    // Printed labels erased by eraseLabelBands: 0..4 the section names,
    // 5 the limiter's "THRESHOLD", 6 the left panel's emblem.
    struct LabelBand { int x, width, top, bottom; };
    inline constexpr int labelBandCount = 7;
    inline constexpr LabelBand labelBands[labelBandCount] {
        { 385, 188, 198, 237 }, { 631, 224, 198, 237 }, { 913, 191, 198, 237 },
        { 1155, 205, 198, 237 }, { 1410, 205, 198, 237 },
        { 1665, 111, 246, 284 }, { 132, 154, 185, 371 } };

    // Sprite-sheet cuts.
    inline const juce::Rectangle<int> gormPlate { 377, 233, 211, 170 };
    inline const juce::Rectangle<int> leftReel { 617, 249, 126, 125 };
    inline const juce::Rectangle<int> rightReel { 748, 249, 125, 125 };
    inline const juce::Rectangle<int> faderCap { 1696, 346, 45, 44 };

    // Sunspot group in the sun photograph (pixels).
    inline const juce::Rectangle<int> sunspotCrop { 272, 442, 110, 76 };

    inline constexpr int filmstripFrames = 36;
    inline constexpr int filmstripColumns = 6;
    inline constexpr int frameSize = 192;
    inline constexpr int lampQuarter = 192;

    inline constexpr int cardFaceWidth = 500;
    inline constexpr int cardFaceHeight = 700;
    inline constexpr int cardBackWidth = 256;
    inline constexpr int cardBackHeight = 358;
}

// Decodes an embedded picture through the image cache; a name that is not in
// the resource table gives an empty picture.
juce::Image loadResourceImage (const char* lookupName);

// A design rectangle mapped onto a sheet drawn on the design space: each
// component scaled by sheet size / design size and rounded to nearest, ties
// to even.
juce::Rectangle<int> designToImage (const juce::Image& sheet, juce::Rectangle<int> designRect);

// An independent copy of the pixels under a rectangle.
juce::Image cutPixelRect (const juce::Image& source, juce::Rectangle<int> pixelRect);

// An independent copy of the sheet pixels under a design rectangle.
juce::Image cutDesignRect (const juce::Image& sheet, juce::Rectangle<int> designRect);

// An independent copy of the backdrop under section column s, widened to
// whole pixels (left and top edges rounded down, right and bottom up).
juce::Image cutColumn (const juce::Image& backdrop, int section);

// Replaces backdrop by an independent copy of itself in which each listed
// label band becomes a horizontal gradient between the pixels just outside
// it on each row, feathered over five pixels at every edge.
void eraseLabelBands (juce::Image& backdrop, std::initializer_list<int> bands);

// Red lamp: every pixel (R, G, B, A) becomes (R, 0.27 G^3, 0.18 G^3, A).
juce::Image makeRedTint (const juce::Image& lit);

// Dark spots of the sun photograph as a soft dark-brown stain, fading out
// near the crop edge.
juce::Image makeSunspotDecal (const juce::Image& photo);

// The card picture trimmed to its opaque part (alpha above 170), rescaled to
// 500 x 700 and warmed; used whole when nothing is that opaque.
juce::Image makeCardFace (const juce::Image& card);

// The drawn back of the playing card, 256 x 358.
juce::Image makeCardBack();

// The 36 frames of a 6 x 6 filmstrip of 192 x 192 frames.
std::array<juce::Image, PictureLayout::filmstripFrames> cutFilmstrip (const juce::Image& strip);

// How far from a picture's centre its visible part reaches: the largest
// distance from the centre to the centre of a pixel whose alpha is not 0, in
// the picture's pixels (0 for an empty or fully clear picture).
float visibleRadius (const juce::Image& picture);

// The four lamp pictures, one per 192 x 192 quarter of "VelmarLed.png".
struct LampPictures
{
    juce::Image ledUnlit, ledLit, barUnlit, barLit;
};
LampPictures cutLampPictures (const juce::Image& lampSheet);
