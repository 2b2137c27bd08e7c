// The editor's construction, layout and scaling.
#include "VelmarEditor.h"

#include "ControlWatcher.h"
#include "Dial.h"
#include "EditorDesign.h"
#include "EditorFonts.h"
#include "EditorPictures.h"
#include "Fader.h"
#include "LimiterSwitch.h"
#include "MetalLook.h"
#include "SectionTable.h"
#include "Torvane.h"

#include <cmath>

namespace
{
    // Nearest integer, ties to even (the default rounding mode).
    int nearest (double x) noexcept { return (int) std::nearbyint (x); }
}

// Loads the shared pictures, lets the edition's build function set up its controls, then starts
// the timer. Both build functions end by setting the size, which calls resized() at once, so the
// first layout runs inside this constructor. Anything the layout reads has to exist before that
// point.
VelmarEditor::VelmarEditor (Torvane& processor, juce::AudioProcessorValueTreeState& state,
                            const std::atomic<float>* reduction, DisplaySnapshot* displaySnapshot, int edition)
    : juce::AudioProcessorEditor (processor),
      editionIndex (edition),
      look (std::make_unique<MetalLook>()),
      limiterReduction (reduction),
      snapshot (displaySnapshot),
      lastTickMs (juce::Time::getMillisecondCounterHiRes()),
      limiterSwitch (std::make_unique<LimiterSwitch>()),
      truePeakSwitch (std::make_unique<LimiterSwitch>())
{
    // Each slot gets a dial in either edition, though a single section sets up just one. The
    // indices stay the same and loops such as the destructor's can dereference each entry without
    // a null test; the faders below follow the same rule.
    for (auto& dial : dials)
        dial = std::make_unique<Dial>();

    for (auto& fader : faders)
        fader = std::make_unique<Fader>();

    backdrop = loadResourceImage (PictureNames::backdrop);
    sprites = loadResourceImage (PictureNames::sprites);
    const auto knob = loadResourceImage (PictureNames::knob);

    if (isFullEdition())
        buildFullEdition (state, knob);
    else
        buildSingleSection (state, knob);

    // Has to follow the build call, which cuts the reel pictures. Editions that cut none leave
    // null images here, so visibleRadius must accept those.
    for (size_t i = 0; i < reelImages.size(); ++i)
        reelReach[i] = visibleRadius (reelImages[i]);

    singleSectionBackground.keepOpaqueAsRGB = true;

    // (The Lumo plate's picture stays ARGB: its sun's layers are blended
    // into it several times a frame, four ARGB pixels at a time, which costs
    // less than the one blended copy to the window saves.)
    for (auto& layer : plateBases)
        layer.keepOpaqueAsRGB = true;

    plateBases[(size_t) SectionRow::lumo].keepOpaqueAsRGB = false;
    // Started last, once the controls and pictures are in place.
    startTimerHz (60);
    controlWatcher = std::make_unique<ControlWatcher> (*this);
}

VelmarEditor::~VelmarEditor()
{
    // The audio thread stops its display analysis at once.
    if (snapshot != nullptr)
        snapshot->editorShowing.store (false);

    // The watcher was made from a reference to this editor, so it goes first, while the controls
    // still exist.
    controlWatcher.reset();
    stopTimer();

    // A juce::LookAndFeel must outlive the components using it. Letting go here means the order in
    // which the members are destroyed doesn't matter for dials and faders.
    for (auto& dial : dials)
        dial->setLookAndFeel (nullptr);

    for (auto& fader : faders)
        fader->setLookAndFeel (nullptr);
}

void VelmarEditor::buildFullEdition (juce::AudioProcessorValueTreeState& state, const juce::Image& knob)
{
    footageFrames = cutFilmstrip (loadResourceImage (PictureNames::solarFootage));
    paleFrames = cutFilmstrip (loadResourceImage (PictureNames::solarPale));
    sunspotDecal = makeSunspotDecal (loadResourceImage (PictureNames::sunspots));

    cardFace = makeCardFace (loadResourceImage (PictureNames::pokerCard));
    cardBack = makeCardBack();

    const auto lamps = cutLampPictures (loadResourceImage (PictureNames::lamps));
    ledLit = lamps.ledLit;
    ledUnlit = lamps.ledUnlit;
    barUnlit = lamps.barUnlit;
    barLit = lamps.barLit;
    // The red pictures are tinted from the lit ones, so the lamps must be cut first.
    ledRed = makeRedTint (ledLit);
    barRed = makeRedTint (barLit);

    eraseLabelBands (backdrop, { 0, 1, 2, 3, 4, 5, 6 });

    look->faderCap = cutDesignRect (sprites, PictureLayout::faderCap);
    gormPicture = cutDesignRect (sprites, PictureLayout::gormPlate);
    reelImages = { cutDesignRect (sprites, PictureLayout::leftReel), cutDesignRect (sprites, PictureLayout::rightReel) };

    // These two dials get only the first three setup fields; the enable attachment and plate
    // rectangle belong to section dials and are filled in by setupSectionDial.
    for (int a : { Dial::inputDial, Dial::outputDial })
        dials[(size_t) a]->setupDial (state, knob, a, { *this, *look, dialAttachments[(size_t) a] });

    for (int a = Dial::firstSectionDial; a < Dial::numDials; ++a)
        setupSectionDial (state, knob, a);

    limiterSwitch->setupSwitch (state, LimiterSwitch::enableSwitch, *look, *this, switchAttachment);
    truePeakSwitch->setupSwitch (state, LimiterSwitch::truePeakSwitch, *look, *this, truePeakAttachment);
    // The larger of the two amounts counts, so either switch alone can raise it. Read after both
    // switches are set up.
    look->ceilingAmount = juce::jmax (limiterSwitch->onAmount, truePeakSwitch->onAmount);

    for (int k = 0; k < Fader::numFaders; ++k)
        faders[(size_t) k]->setupFader (state, k, *look, *this, faderAttachments[(size_t) k]);

    // The limits and the 3:1 shape go in before the size, so the constrainer is complete when the
    // window opens. A size change lays the editor out immediately, so keep these calls after all
    // the setup above.
    setResizable (true, true);
    setResizeLimits (EditorDesign::fullMinWidth, EditorDesign::fullMinHeight,
                     EditorDesign::fullMaxWidth, EditorDesign::fullMaxHeight);
    getConstrainer()->setFixedAspectRatio (3.0);
    setSize (EditorDesign::fullWidth, EditorDesign::fullHeight);
}

// Prepares one section and keeps just the pictures it needs. The index s picks the backdrop
// column, the pictures in the switch and, offset by firstSectionDial, the dial.
void VelmarEditor::buildSingleSection (juce::AudioProcessorValueTreeState& state, const juce::Image& knob)
{
    const int s = shownSection();

    // The band is erased before the column is cut, so the cut picture already lacks it. After that
    // the full backdrop is no longer needed and its reference is dropped.
    eraseLabelBands (backdrop, { s });
    columnImage = cutColumn (backdrop, s);
    backdrop = {};

    switch (s)
    {
        case 0:
            gormPicture = cutDesignRect (sprites, PictureLayout::gormPlate);
            break;
        case 1:
        {
            reelImages = { cutDesignRect (sprites, PictureLayout::leftReel),
                           cutDesignRect (sprites, PictureLayout::rightReel) };
            const auto lamps = cutLampPictures (loadResourceImage (PictureNames::lamps));
            ledLit = lamps.ledLit;
            ledUnlit = lamps.ledUnlit;
            break;
        }
        case 2:
            footageFrames = cutFilmstrip (loadResourceImage (PictureNames::solarFootage));
            paleFrames = cutFilmstrip (loadResourceImage (PictureNames::solarPale));
            sunspotDecal = makeSunspotDecal (loadResourceImage (PictureNames::sunspots));
            break;
        default:
            break;
    }

    // Released only after the switch, whose cases cut from it.
    sprites = {};

    setupSectionDial (state, knob, s + Dial::firstSectionDial);

    setResizable (true, true);
    setResizeLimits (EditorDesign::singleMinWidth, EditorDesign::singleMinHeight,
                     EditorDesign::singleMaxWidth, EditorDesign::singleMaxHeight);
    getConstrainer()->setFixedAspectRatio (0.75);
    setSize (EditorDesign::singleWidth, EditorDesign::singleHeight);
}

// Expects a to be at least firstSectionDial: a smaller value would wrap to a huge row in the cast.
// The plate rectangle is passed by address because it is still empty here; the layout fills it
// when the size is set.
void VelmarEditor::setupSectionDial (juce::AudioProcessorValueTreeState& state, const juce::Image& knob, int a)
{
    const auto row = (size_t) (a - Dial::firstSectionDial);
    dials[(size_t) a]->setupDial (state, knob, a,
                                  { *this, *look, dialAttachments[(size_t) a], &enableAttachments[row], &plateRects[row] });
}

// Turns a rectangle in design units into window pixels. The full edition stretches each axis on
// its own; a single section uses one scale for both. Position and size are rounded separately, so
// a right or bottom edge can land a pixel off the rounded edge: x 1.4 and width 1.4 end at 2,
// though 2.8 rounds to 3.
juce::Rectangle<int> VelmarEditor::mapDesignRect (int x, int y, int w, int h) const
{
    const double W = getWidth(), H = getHeight();

    if (isFullEdition())
    {
        const double sx = W / PictureLayout::designWidth;
        const double sy = H / PictureLayout::designHeight;
        return { nearest (x * sx), nearest (y * sy), nearest (w * sx), nearest (h * sy) };
    }

    const auto& column = PictureLayout::columns[shownSection()];
    const int cx = column.x, cw = column.width;
    // The smaller scale wins, so the column fits both ways. In a 300 by 400 window it gets at most
    // 258 by 276 pixels.
    const double k = juce::jmin (0.86 * W / cw, 0.69 * H / PictureLayout::columnHeight);

    // Centres the column across the window and puts its top 14% down: at 300 by 400, its middle is
    // at x 150 and its top at y 56.
    return { nearest ((x - cx - cw / 2) * k + 0.5 * W),
             nearest ((y - PictureLayout::columnTop) * k + 0.14 * H),
             nearest (w * k),
             nearest (h * k) };
}

void VelmarEditor::resized()
{
    if (isFullEdition())
        layOutFullEdition();
    else
        layOutSingleSection();
}

namespace
{
    // The knob picture's area relative to the dial, and the read-out's style.
    void placeKnob (VelmarEditor::Dial& dial, juce::Rectangle<int> knob, float labelHeight)
    {
        // Makes the area relative to the dial, so the dial's bounds must be set before this call.
        // A knob at x 130 in a dial at x 100 ends up at 30.
        knob -= dial.getPosition();
        dial.knobArea = knob.toFloat();

        if (auto* label = dial.valueLabel.getComponent())
        {
            label->getProperties().set (VelmarEditor::MetalLook::percentProperty, true);
            label->setFont (arialFont (labelHeight, juce::Font::bold));
        }
    }
}

namespace
{
    // Image::rescaled leaves an opaque picture's new pixels uninitialised, and
    // the last column and row, which the scaled picture covers only in part,
    // blend over whatever memory held: the same size could come out
    // differently from one window to the next. Here they blend over black.
    juce::Image rescaledOntoBlack (const juce::Image& picture, int w, int h)
    {
        // The last argument clears the new pixels, which gives the partly covered edges a defined
        // ground to blend over.
        juce::Image scaled (picture.getFormat(), w, h, true);
        juce::Graphics g (scaled);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Each axis has its own factor, so the picture fills w by h even when the proportions
        // differ. The picture must not be empty, as its size is the divisor.
        g.drawImageTransformed (picture, juce::AffineTransform::scale ((float) w / (float) picture.getWidth(),
                                                                        (float) h / (float) picture.getHeight()));
        return scaled;
    }
}

void VelmarEditor::layOutFullEdition()
{
    const int W = getWidth(), H = getHeight();

    // An empty window keeps the previous layout, as no picture can be scaled to no size.
    if (W <= 0 || H <= 0)
        return;

    scaledBackdrop = backdrop.isValid() ? rescaledOntoBlack (backdrop, W, H) : juce::Image();

    // All dial bounds come before the knob loop below, which subtracts each dial's position.
    dials[Dial::inputDial]->setBounds (mapDesignRect (EditorDesign::inputDial));
    dials[Dial::outputDial]->setBounds (mapDesignRect (EditorDesign::outputDial));

    for (int s = 0; s < 5; ++s)
        dials[(size_t) (s + Dial::firstSectionDial)]->setBounds (mapDesignRect (EditorDesign::sections[(size_t) s].fullDial));

    for (int a = 0; a < Dial::numDials; ++a)
    {
        auto& dial = *dials[(size_t) a];
        const auto knob = a == Dial::inputDial    ? EditorDesign::inputKnob
                        : a == Dial::outputDial   ? EditorDesign::outputKnob
                                                  : EditorDesign::sections[(size_t) (a - Dial::firstSectionDial)].knob;

        if (a >= Dial::firstSectionDial)
        {
            placeKnob (dial, mapDesignRect (knob), 0.037f * (float) H);
        }
        else
        {
            // The font reaches its cap of 15 at a height of about 442; at 300 it is 10.2.
            dial.knobArea = (mapDesignRect (knob) - dial.getPosition()).toFloat();

            // The gain read-outs keep their plain look but shrink with the
            // window, so "-12.5 dB" still fits above a small knob.
            if (auto* label = dial.valueLabel.getComponent())
                label->setFont (juce::Font (juce::jmin (15.0f, 0.034f * (float) H)));
        }
    }

    for (int s = 0; s < 5; ++s)
        plateRects[(size_t) s] = mapDesignRect (EditorDesign::sections[(size_t) s].plate);

    limiterSwitch->setBounds (mapDesignRect (EditorDesign::limiterSwitch));
    truePeakSwitch->setBounds (mapDesignRect (EditorDesign::truePeakSwitch));
    faders[Fader::thresholdFader]->setBounds (mapDesignRect (EditorDesign::thresholdFader));
    faders[Fader::releaseFader]->setBounds (mapDesignRect (EditorDesign::releaseFader));
    faders[Fader::ceilingFader]->setBounds (mapDesignRect (EditorDesign::ceilingFader));

    // The read-outs under the faders shrink with the window, so three of
    // them still fit side by side at the smallest size.
    for (auto& fader : faders)
    {
        // Comes after the faders' bounds, since the box takes the fader's width. At a height of
        // 200 it is 9 pixels tall; at 400, 18 is capped to 17.
        fader->setTextBoxStyle (juce::Slider::TextBoxBelow, false, fader->getWidth(),
                                juce::jmin (17, nearest (0.045 * H)));

        // Changing the text box style can make the slider replace its label, so the font is set
        // afterwards, on the label then present.
        for (auto* child : fader->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                label->setFont (juce::Font (juce::jmin (15.0f, 0.036f * (float) H)));
    }
    meterRect = mapDesignRect (EditorDesign::meter);
    limiterPanelRect = mapDesignRect (EditorDesign::limiterPanel);

    const double mw = meterRect.getWidth(), mh = meterRect.getHeight();
    // Sizes one meter segment: a meter 100 wide gives 0.58 * 100 * 1.2 = 69.6, so 70 pixels. The
    // height is 1.9 times an equal share of 86% of the meter. At least one pixel is kept each way,
    // because an image can't be rescaled to nothing.
    const int segmentWidth = juce::jmax (1, nearest (1.2 * juce::jmax (0.0, 0.58 * mw)));
    const int segmentHeight = juce::jmax (1, nearest (1.9 * juce::jmax (0.0, 0.86 * mh) / EditorDesign::meterSegments));

    auto segment = [&] (const juce::Image& bar)
    {
        return bar.isValid() ? bar.rescaled (segmentWidth, segmentHeight, juce::Graphics::highResamplingQuality)
                             : juce::Image();
    };

    // Scaled once per layout and kept; a bar picture that is missing stays a null image.
    meterUnlit = segment (barUnlit);
    meterLit = segment (barLit);
    meterRed = segment (barRed);
}

void VelmarEditor::layOutSingleSection()
{
    const int W = getWidth(), H = getHeight();
    const int s = shownSection();
    const auto& design = EditorDesign::sections[(size_t) s];
    auto& dial = *dials[(size_t) (s + Dial::firstSectionDial)];

    const auto knobDesign = design.knob;
    const int kx = knobDesign.getX(), ky = knobDesign.getY(), kw = knobDesign.getWidth();

    // The dial is 158 units wide, centred on the knob, and starts 5 above it. Its bottom is at 551
    // wherever the knob sits: with ky 300 the top is 295 and the height 256.
    dial.setBounds (mapDesignRect (kx + kw / 2 - 79, ky - 5, 158, 556 - ky));
    // Goes before placeKnob, because a new style can replace the label that placeKnob then marks
    // and gives its font.
    dial.setTextBoxStyle (juce::Slider::TextBoxBelow, false, nearest (0.34 * W), nearest (0.047 * H));
    placeKnob (dial, mapDesignRect (knobDesign), 0.039f * (float) H);

    plateRects[(size_t) s] = mapDesignRect (design.plate);
}

// The caller owns the returned editor. It keeps pointers into the processor's chain, so it must be
// deleted before the processor.
juce::AudioProcessorEditor* createVelmarEditor (Torvane& processor)
{
    return new VelmarEditor (processor, processor.parameters, &processor.chain.limiterReduction,
                             &processor.chain.display, processor.editionIndex);
}
