// Writes one PNG showing every embedded picture and every derived picture,
// each labelled with its name and pixel size, on a checkerboard that shows
// transparency.
//
//     contact_sheet OUTPUT.png

#include "EditorPictures.h"
#include "ReleaseVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <vector>

namespace
{
    // A picture with the largest box it may fill on the sheet. The limits bound the drawn size
    // only; the label gives the picture's own pixel size.
    struct Item
    {
        juce::String label;
        juce::Image image;
        int maxWidth, maxHeight;
    };

    struct Row
    {
        juce::String heading;
        std::vector<Item> items;
    };

    constexpr int sheetWidth = 2300, margin = 16, labelHeight = 18, headingHeight = 26;

    // Gives the drawn size at the origin, keeping the aspect ratio; the caller sets the position.
    // Pictures at least 80 pixels wide are shrunk to fit but not enlarged: 600 x 300 in a 300 x
    // 300 box gives a scale of 0.5 and 300 x 150. Narrower ones may grow up to three times: 40 x
    // 40 in a 96 x 96 box gives 2.4 and fills it. An invalid image gets a placeholder of at most
    // 120 x 40, which also avoids dividing by a zero width.
    juce::Rectangle<int> fitted (const juce::Image& image, int maxW, int maxH)
    {
        if (! image.isValid())
            return { 0, 0, std::min (maxW, 120), std::min (maxH, 40) };

        const double k = std::min ({ 1.0, (double) maxW / image.getWidth(), (double) maxH / image.getHeight() });
        const double up = std::min ((double) maxW / image.getWidth(), (double) maxH / image.getHeight());
        const double scale = image.getWidth() < 80 ? std::min (up, 3.0) : k;
        return { 0, 0, juce::roundToInt (image.getWidth() * scale), juce::roundToInt (image.getHeight() * scale) };
    }

    // Squares are counted from the corner of `r`, so the pattern starts the same way in every box.
    // The clip region cuts off the squares that would overhang the right and bottom edges when a
    // side is not a multiple of 8.
    void checker (juce::Graphics& g, juce::Rectangle<int> r)
    {
        g.saveState();
        g.reduceClipRegion (r);
        for (int y = r.getY(); y < r.getBottom(); y += 8)
            for (int x = r.getX(); x < r.getRight(); x += 8)
            {
                g.setColour (((x - r.getX()) / 8 + (y - r.getY()) / 8) % 2 ? juce::Colour (0xff6a6a6a)
                                                                          : juce::Colour (0xff545454));
                g.fillRect (x, y, 8, 8);
            }
        g.restoreState();
    }

    // Lays the rows out; draws them when g is given. Returns the height used.
    int layOut (const std::vector<Row>& rows, juce::Graphics* g)
    {
        // Measuring and drawing share this one path, and `g` decides only whether anything is
        // painted. Keep every change to `x`, `y` and `lineHeight` outside the drawing branches, or
        // the height measured first will no longer match what is drawn.
        int y = margin;

        for (const auto& row : rows)
        {
            if (g != nullptr)
            {
                g->setColour (juce::Colour (0xfff0e0c0));
                g->setFont (juce::Font (18.0f, juce::Font::bold));
                g->drawText (row.heading, margin, y, sheetWidth - 2 * margin, headingHeight,
                             juce::Justification::centredLeft);
            }
            y += headingHeight;
            int x = margin, lineHeight = 0;

            for (const auto& item : row.items)
            {
                auto box = fitted (item.image, item.maxWidth, item.maxHeight);

                // Wraps when the box would pass the right limit of 2300 - 16 = 2284. Two boxes
                // 1086 wide share a line: the first starts at 16, the second at 1114 and ends at
                // 2200, and a third would start at 2212 and so wraps. The `x > margin` test keeps
                // a box that is too wide even for an empty line from leaving a blank line above
                // it.
                if (x + box.getWidth() > sheetWidth - margin && x > margin)
                {
                    x = margin;
                    y += lineHeight + labelHeight + 10;
                    lineHeight = 0;
                }

                box.setPosition (x, y);

                if (g != nullptr)
                {
                    checker (*g, box);

                    if (item.image.isValid())
                    {
                        g->setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                        g->drawImage (item.image, box.toFloat());
                    }
                    else
                    {
                        g->setColour (juce::Colours::red);
                        g->drawText ("empty", box, juce::Justification::centred);
                    }

                    const auto size = item.image.isValid()
                                        ? juce::String (item.image.getWidth()) + " x " + juce::String (item.image.getHeight())
                                              + (item.image.getFormat() == juce::Image::ARGB ? " ARGB" : " RGB")
                                        : juce::String ("(none)");
                    g->setColour (juce::Colour (0xffd8d0c0));
                    g->setFont (juce::Font (12.0f));
                    g->drawText (item.label + "  " + size, box.getX(), box.getBottom() + 2,
                                 std::max (box.getWidth(), 160), labelHeight - 2, juce::Justification::centredLeft);
                }

                // Advances by at least the 160 pixels a label is given, so the labels of narrow
                // pictures do not run into each other. Boxes 96 wide therefore start 172 apart.
                x += std::max (box.getWidth(), 160) + 12;
                lineHeight = std::max (lineHeight, box.getHeight());
            }

            // Adds the row's last line, which the wrapping branch has not counted, and the gap
            // before the next heading.
            y += lineHeight + labelHeight + 18;
        }

        return y + margin;
    }
}

int main (int argc, char* argv[])
{
    // Comes before the argument count is tested, because a lone --version would otherwise be taken
    // as the output name.
    if (answerVersionOption ("contact_sheet", argc, argv))
        return 0;

    if (argc != 2)
    {
        std::cerr << "usage: contact_sheet OUTPUT.png (or --version)\n";
        return 2;
    }

    // Declared ahead of the images and fonts so that the framework outlives them.
    juce::ScopedJuceInitialiser_GUI juce;

    std::vector<Row> rows;

    // The resources as embedded.
    Row resources { "Embedded pictures", {} };
    for (auto* name : PictureNames::all)
    {
        // The name's prefix picks the box: 1086 x 362 is three to one, for the wide sheets, and
        // the rest get a square.
        const bool sheet = juce::String (name).startsWith ("Ashmere");
        resources.items.push_back ({ name, loadResourceImage (name), sheet ? 1086 : 360, sheet ? 362 : 360 });
    }
    rows.push_back (resources);

    // The full edition's derived pictures.
    auto backdrop = loadResourceImage (PictureNames::backdrop);
    const auto sprites = loadResourceImage (PictureNames::sprites);
    auto erased = backdrop;
    eraseLabelBands (erased, { 0, 1, 2, 3, 4, 5, 6 });
    rows.push_back ({ "Backdrop with all seven label bands erased", { { "backdrop (erased)", erased, 2200, 734 } } });

    Row columns { "Single-section columns (each with only its own band erased)", {} };
    for (int s = 0; s < PictureLayout::sectionCount; ++s)
    {
        // Starts again from the untouched backdrop on each pass, so a column shows only its own
        // band erased, not those of the sections before it.
        auto own = backdrop;
        eraseLabelBands (own, { s });
        columns.items.push_back ({ "columnImage " + juce::String (s), cutColumn (own, s), 300, 480 });
    }
    rows.push_back (columns);

    const auto lamps = cutLampPictures (loadResourceImage (PictureNames::lamps));
    Row small { "Sprite cuts, lamps, decal, card", {} };
    small.items.push_back ({ "gormPicture", cutDesignRect (sprites, PictureLayout::gormPlate), 300, 300 });
    small.items.push_back ({ "reel 0", cutDesignRect (sprites, PictureLayout::leftReel), 200, 200 });
    small.items.push_back ({ "reel 1", cutDesignRect (sprites, PictureLayout::rightReel), 200, 200 });
    small.items.push_back ({ "faderCap", cutDesignRect (sprites, PictureLayout::faderCap), 150, 150 });
    small.items.push_back ({ "ledUnlit", lamps.ledUnlit, 192, 192 });
    small.items.push_back ({ "ledLit", lamps.ledLit, 192, 192 });
    // The red lamps are tinted from the lit cuts, not cut from the lamp sheet themselves.
    small.items.push_back ({ "ledRed", makeRedTint (lamps.ledLit), 192, 192 });
    small.items.push_back ({ "barUnlit", lamps.barUnlit, 192, 192 });
    small.items.push_back ({ "barLit", lamps.barLit, 192, 192 });
    small.items.push_back ({ "barRed", makeRedTint (lamps.barLit), 192, 192 });
    small.items.push_back ({ "sunspotDecal", makeSunspotDecal (loadResourceImage (PictureNames::sunspots)), 330, 230 });
    small.items.push_back ({ "cardFace", makeCardFace (loadResourceImage (PictureNames::pokerCard)), 250, 350 });
    small.items.push_back ({ "cardBack", makeCardBack(), 256, 358 });
    rows.push_back (small);

    for (auto [heading, name] : { std::pair { "footageFrames 0..35", PictureNames::solarFootage },
                                  std::pair { "paleFrames 0..35", PictureNames::solarPale } })
    {
        Row frames { heading, {} };
        const auto cut = cutFilmstrip (loadResourceImage (name));
        for (size_t i = 0; i < cut.size(); ++i)
            frames.items.push_back ({ juce::String ((int) i), cut[i], 96, 96 });
        rows.push_back (frames);
    }

    // The image needs its height when it is created, so a first pass without a Graphics works it
    // out.
    const int height = layOut (rows, nullptr);
    juce::Image sheet (juce::Image::RGB, sheetWidth, height, true);
    {
        // The scope ends the Graphics, and with it the drawing, before the image is encoded.
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff2a2622));
        layOut (rows, &g);
    }

    juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // FileOutputStream opens an existing file at its end, so without this the new PNG would follow
    // the old bytes.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (sheet, stream))
    {
        std::cerr << "could not write " << argv[1] << "\n";
        return 1;
    }

    std::cout << "wrote " << out.getFullPathName() << " (" << sheetWidth << " x " << height << ")\n";
    return 0;
}
