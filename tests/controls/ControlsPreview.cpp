// Renders dials, faders, the limiter switch and the maker's mark at a few
// states over the backdrop picture into one PNG, for looking at the look.
//
//   controls_preview <resources folder> <output.png> [design units to pixels]

#include "BrandMark.h"
#include "Dial.h"
#include "Fader.h"
#include "LimiterSwitch.h"
#include "MetalLook.h"
#include "Torvane.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{
    // Gives an invalid image when the file is missing or can't be decoded, so the callers test
    // isValid() before they crop from it.
    juce::Image load (const juce::File& folder, const char* name)
    {
        return juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
    }

    // A design rectangle (2048 x 683 units) of a 2172 x 724 sheet.
    juce::Rectangle<int> onSheet (const juce::Image& sheet, juce::Rectangle<int> design)
    {
        // Scales x and y apart, then rounds each value to whole pixels. On a 2172 x 724 sheet the
        // fader cap at { 1696, 346, 45, 44 } becomes { 1799, 367, 48, 47 }. The sizes come from
        // the image itself, so a sheet of another resolution works too.
        const double sw = sheet.getWidth() / 2048.0, sh = sheet.getHeight() / 683.0;
        return { juce::roundToInt (design.getX() * sw), juce::roundToInt (design.getY() * sh),
                 juce::roundToInt (design.getWidth() * sw), juce::roundToInt (design.getHeight() * sh) };
    }

    // Takes design as a place in the backdrop picture and target as a place in the output, so a
    // control is drawn over the piece of panel it would sit on. The crop is stretched to fill
    // target whatever the scale.
    void drawBackdrop (juce::Graphics& g, const juce::Image& backdrop, juce::Rectangle<int> design,
                       juce::Rectangle<int> target)
    {
        if (backdrop.isValid())
            g.drawImage (backdrop.getClippedImage (onSheet (backdrop, design)), target.toFloat());
        else
            g.fillAll (juce::Colour (0xff8a7a66));
    }
}

// Exits with 0 once the PNG is written, 2 when arguments are missing and 1 when the output can't
// be opened or encoded.
int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: controls_preview <resources folder> <output.png> [scale]\n";
        return 2;
    }

    // Declared before the components and images so that it is destroyed after them; JUCE's GUI
    // classes need it alive for as long as they exist.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const float scale = argc > 3 ? (float) std::atof (argv[3]) : 1.0f;
    // Turns design units into whole output pixels. Sizes and gaps are rounded once here and then
    // added up as integers, so the cells line up at fractional scales as well.
    const auto px = [scale] (float design) { return juce::roundToInt (design * scale); };

    const auto backdrop = load (folder, "AshmereBackdrop.png");
    const auto sprites = load (folder, "AshmereSprites.png");
    const auto knob = load (folder, "VelmarKnob.png");

    Torvane processor (-1);
    VelmarEditor::MetalLook look;

    // The copy gives the look a small image of its own instead of a view that keeps the full
    // sprite sheet in memory.
    if (sprites.isValid())
        look.faderCap = sprites.getClippedImage (onSheet (sprites, { 1696, 346, 45, 44 })).createCopy();

    // Serves as the parent the setup calls ask for. It is never put on the desktop, as the
    // controls are painted straight into the sheet.
    juce::Component editor;
    editor.setBounds (0, 0, 4000, 4000);

    // The display amounts are set by hand, so value has to be text that agrees with proportion;
    // nothing here works one out from the other.
    struct DialState { float proportion, enabled, glow; const char* value; };
    const DialState dialStates[] {
        { 0.0f, 1.0f, 0.0f, "0 %" }, { 0.5f, 1.0f, 0.0f, "50 %" }, { 0.8f, 1.0f, 1.0f, "80 %" },
        { 0.3f, 0.0f, 0.0f, "30 %" }, { 1.0f, 0.5f, 0.3f, "100 %" },
    };

    const int dialW = px (158), dialH = px (153), gap = px (12);
    const int faderW = px (89), faderH = px (253);
    // Five dial cells with a gap on both sides of each: at scale 1 that is 5 * (158 + 12) + 12 =
    // 862 pixels. Row 2 needs less, since its switch column ends at 416 + 80 = 496.
    const int imageW = 5 * (dialW + gap) + gap;
    // The three rows and the gaps around them: 12 + 153 + 12 + 253 + 12 + 60 + 12 = 514 pixels at
    // scale 1.
    const int imageH = gap + dialH + gap + faderH + gap + px (60) + gap;
    juce::Image sheet (juce::Image::ARGB, imageW, imageH, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff202020));

    // Row 1: the Mireth dial as laid out in a single-section window.
    for (int i = 0; i < 5; ++i)
    {
        const auto& st = dialStates[i];
        const juce::Rectangle<int> cell (gap + i * (dialW + gap), gap, dialW, dialH);
        drawBackdrop (g, backdrop, { 1436, 398, 158, 153 }, cell);

        VelmarEditor::Dial dial;
        // Both attachments are declared after the dial so that they are destroyed before it, while
        // the slider they listen to still exists.
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        std::unique_ptr<juce::ParameterAttachment> enableAttachment;
        juce::Rectangle<int> plate;
        // Setup loads the display amounts from the parameters, so the state for this cell must be
        // written after this call or it would be overwritten.
        dial.setupDial (processor.parameters, knob, 6, { editor, look, attachment, &enableAttachment, &plate });
        dial.setBounds (cell.withZeroOrigin());
        dial.setTextBoxStyle (juce::Slider::TextBoxBelow, false, px (112), px (21));
        dial.knobArea = juce::Rectangle<float> ((float) px (32), (float) px (5), (float) px (94), (float) px (94));
        dial.proportionAmount = st.proportion;
        dial.enabledAmount = st.enabled;
        dial.glowAmount = st.glow;

        if (auto* label = dial.valueLabel.getComponent())
        {
            label->getProperties().set ("velmar-percent", true);
            label->setFont (juce::Font ("Arial", 17.0f * scale, juce::Font::bold));
            // Sent without notification, otherwise the slider would take the text as typed input
            // and change its parameter.
            label->setText (st.value, juce::dontSendNotification);
        }

        // Restores the origin at the end of the pass. setOrigin is relative to the current origin,
        // so without this the offsets would add up from cell to cell.
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (cell.getPosition());
        dial.paintEntireComponent (g, false);
        dial.setLookAndFeel (nullptr);
    }

    // Row 2: threshold and release faders with the limiter off and on, then
    // the switch in its states.
    const int row2 = gap + dialH + gap;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> faderAttachments[2];
    VelmarEditor::Fader faders[2];

    // Sets up the first two faders, threshold and release; the ceiling fader isn't drawn.
    for (int k = 0; k < 2; ++k)
        faders[k].setupFader (processor.parameters, k, look, editor, faderAttachments[k]);

    for (int i = 0; i < 4; ++i)
    {
        // The pair is drawn twice: i = 0 and 1 are threshold and release with the limiter off, 2
        // and 3 the same two with it on.
        auto& fader = faders[i % 2];
        look.limiterAmount = i < 2 ? 0.0f : 1.0f;
        fader.setValue (i % 2 == 0 ? -12.0 : 300.0, juce::sendNotificationSync);
        // The cap is drawn from displayValue, which otherwise moves towards the slider's value
        // only as display ticks arrive, and there are none here.
        fader.displayValue = (float) fader.getValue();
        fader.setBounds (0, 0, faderW, faderH);

        const juce::Rectangle<int> cell (gap + i * (faderW + gap), row2, faderW, faderH);
        drawBackdrop (g, backdrop, { 1674, 285, 89, 253 }, cell);
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (cell.getPosition());
        fader.paintEntireComponent (g, false);
    }

    for (auto& fader : faders)
        fader.setLookAndFeel (nullptr);

    // on is the toggle state and amount the eased display value. They are kept apart so that a
    // switch can be shown part way, as in the last state with on true and amount 0.4.
    struct SwitchState { bool on; float amount; float press; bool hover; bool down; };
    const SwitchState switchStates[] {
        { false, 0.0f, 0.0f, false, false }, { false, 0.0f, 0.0f, true, false }, { true, 1.0f, 0.0f, false, false },
        { true, 1.0f, 1.0f, false, true }, { true, 0.4f, 0.0f, false, false },
    };

    const int switchW = px (60), switchH = px (30);
    const int switchX = gap + 4 * (faderW + gap);

    for (int i = 0; i < 5; ++i)
    {
        const auto& st = switchStates[i];
        // Painted without setupSwitch, so no parameter or attachment is involved and the members
        // set below decide the picture.
        VelmarEditor::LimiterSwitch button;
        button.setToggleState (st.on, juce::dontSendNotification);
        button.onAmount = st.amount;
        button.pressAmount = st.press;
        button.setBounds (0, 0, switchW, switchH);

        // The cell is 20 units wider and 8 taller than the switch, which leaves a margin of 10 and
        // 4 around it. Rows step by 42 units and cells are 38 high, so they don't overlap.
        const juce::Rectangle<int> cell (switchX, row2 + i * (switchH + gap), switchW + px (20), switchH + px (8));
        drawBackdrop (g, backdrop, { 1881, 199, 80, 38 }, cell);
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (cell.getPosition() + juce::Point<int> (px (10), px (4)));
        // Called directly because hover and down are arguments here; painting the whole component
        // would take them from the button's real mouse state.
        button.paintButton (g, st.hover, st.down);
    }

    // Row 3: the maker's mark, light on dark and dark on light.
    const int row3 = row2 + faderH + gap;
    g.setColour (juce::Colour (0xffd9c8a8));
    // A light panel from 80 to 280 units after the gap. The dark mark starts 10 units inside it
    // and is 40 high, centred in the 60 unit row.
    g.fillRect (gap + px (80), row3, px (200), px (60));
    drawBrandMark (g, juce::Rectangle<float> ((float) gap, (float) row3, 0.0f, (float) px (60)), juce::Colour (0xffe8d2a6));
    drawBrandMark (g, juce::Rectangle<float> ((float) (gap + px (90)), (float) row3 + px (10), 0.0f, (float) px (40)),
                   juce::Colour (0xff2a1d12));

    juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    // FileOutputStream appends to a file that already exists, so an old picture has to go first or
    // the new PNG would land behind its data.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (sheet, stream))
    {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }

    return 0;
}
