#pragma once

#include "CachedLayer.h"
#include "DisplaySnapshot.h"
#include "HoverTooltips.h"
#include "PixelFills.h"
#include "PolygonTable.h"
#include "StrokeOutline.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

class Torvane;

// The plug-in's window. Its controls are nested classes, each defined in its
// own header under source/controls (Dial.h, Fader.h, LimiterSwitch.h,
// MetalLook.h), which need this class to be complete before they can be
// defined; the editor therefore holds them through pointers.
//
// Two layouts: the full edition (index -1) shows the whole device, a
// single-section edition (0 to 4) one column of it on a drawn panel. Every
// position is given in a 2048 x 683 design space and mapped to pixels by
// mapDesignRect, so the window scales freely.
//
// The work is spread over several files by job: EditorDesign.h (design
// tables), VelmarEditor.cpp (construction and layout), EditorPainting.cpp,
// EditorTimer.cpp (the display tick and its pace), ControlWatcher.h (wakes
// the tick when a control moves) and EditorPlates.cpp.
class VelmarEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    class Dial;           // rotary section or gain dial
    class Fader;          // vertical limiter fader (threshold, release, ceiling)
    class LimiterSwitch;  // illuminated push switch (limiter on, true peak)
    class MetalLook;      // look-and-feel shared by dials and faders

    VelmarEditor (Torvane& processor, juce::AudioProcessorValueTreeState& state,
                  const std::atomic<float>* limiterReduction, DisplaySnapshot* snapshot, int editionIndex);
    ~VelmarEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // A design rectangle in component pixels for the current size and
    // edition; every component rounded to nearest, ties to even.
    juce::Rectangle<int> mapDesignRect (int x, int y, int w, int h) const;
    juce::Rectangle<int> mapDesignRect (juce::Rectangle<int> r) const
    {
        return mapDesignRect (r.getX(), r.getY(), r.getWidth(), r.getHeight());
    }

    // One display tick at time nowMs (high-resolution milliseconds), with
    // whether the window is on screen. timerCallback supplies both.
    void tick (double nowMs, bool showing);

    // The tick's pace. While anything moves, or fresh audio arrives, the
    // timer runs at 60 Hz. After a tick that changed nothing (displaySettled)
    // it slows to idleTickMs, a step short of the 50 ms cap on a tick's time
    // step, so everything that runs on with time (the free-running beat, the
    // decays) advances exactly as at 60 Hz; a timed event (badge lamp blink,
    // card flip, end of a lamp hold) gets a tick of its own at its time.
    // The controls wake the timer when they move (wakeDisplay), and an idle
    // tick that sees a new snapshot or a change goes back to 60 Hz.
    static constexpr int activeTickMs = 1000 / 60;
    static constexpr int idleTickMs = 40;
    bool displaySettled = false;

    // The timer interval to run at after the tick at nowMs.
    int tickIntervalAfter (double nowMs) const;

    // Sets the timer to tickIntervalAfter (nowMs), unless it runs at that already.
    void paceTimer (double nowMs);

    // Back to 60 Hz at once (a control moved, a parameter changed).
    void wakeDisplay();

    int timerIntervalMs() const noexcept    { return getTimerInterval(); }

    // Whether the window is on screen, for the tick at nowMs. The visible
    // flags are read every time; whether the window is minimised takes a
    // round trip to the window system and is asked at most once every
    // minimisedCheckMs (or at once on a different peer), so a minimised
    // window reads as not showing within that time.
    static constexpr double minimisedCheckMs = 50.0;
    bool showingOnScreen (double nowMs);

    // The last answer to "is the window of this peer minimised?", asked
    // again once it is minimisedCheckMs old or the peer is another one.
    struct MinimisedAnswer
    {
        const void* peer = nullptr;
        double askedAtMs = 0.0;
        bool minimised = false;

        template <typename Ask>
        bool get (const void* forPeer, double nowMs, Ask&& ask)
        {
            if (forPeer != peer || ! (nowMs - askedAtMs < minimisedCheckMs))
            {
                minimised = ask();
                peer = forPeer;
                askedAtMs = nowMs;
            }

            return minimised;
        }
    };

    bool isFullEdition() const noexcept     { return editionIndex < 0; }

    // Draws plate s (section-table row) with its animation.
    void paintPlate (juce::Graphics&, int s);

    // What the Krisp plate's animation can change: while the section is
    // fully on, the band its waveform and baseline can reach (the rest of
    // the plate shows what lies beneath it); else the whole plate.
    juce::Rectangle<int> krispWaveArea() const;

    // Likewise for the Lumo plate: the square the turned sun, its glow and
    // its spots can reach for the current knob.
    juce::Rectangle<int> lumoSunArea() const;

    // And for the Mireth plate: the glows of the sparks in the current state,
    // widened to whole pixels and one more. The plate painter adds where it
    // drew the sparks to mirethSparksShown, which the display tick repaints
    // with the new state's sparks and then empties.
    juce::Rectangle<int> mirethSparksArea() const;
    juce::Rectangle<int> mirethSparksShown;

    //==============================================================================
    const int editionIndex;

    std::unique_ptr<MetalLook> look;
    std::array<std::unique_ptr<Dial>, 7> dials;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 7> dialAttachments;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 5> enableAttachments;

    // Pictures, prepared once at construction (scaled ones in resized).
    juce::Image backdrop, scaledBackdrop, sprites, columnImage, ledLit, ledUnlit, sunspotDecal, ledRed,
                barRed, meterRed, cardFace, cardBack;
    std::array<juce::Image, 36> footageFrames, paleFrames;
    juce::Image barUnlit, barLit, meterUnlit, meterLit, gormPicture;
    std::array<juce::Image, 2> reelImages;

    std::array<juce::Rectangle<int>, 5> plateRects;

    // The Vessa, Lumo, Krisp and Mireth plates change on every frame while
    // music plays. Fully switched on, each is drawn into an opaque picture of
    // the plate: a copy of what lies beneath it, then the turning reels, the
    // sun's glow and turned frames, the wave's strokes or the sparks written
    // straight into its pixels (PixelFills), which spares the renderer's
    // clip, path and saved-state work for every stroke and spark and its
    // pixel-by-pixel blending of the sun's layers; then the picture is copied
    // to the window (and the sun's spots drawn over it).
    std::array<juce::Image, 5> plateImages;
    bool platesThroughImages = true;   // off: every plate is drawn through the window's Graphics (for tests)

    // The Vessa lamps' lit pictures as sampled into the plate's picture,
    // blended again at each frame's brightness.
    std::array<PixelFills::SampledPicture, 2> vessaLampSamples;

    // What such a plate's picture starts from on each frame, drawn once per
    // size and enabled amount: what lies beneath the plate and, on the Vessa
    // plate, the lamps' dark insets and unlit pictures, which change only
    // with the enabled amount (when the turning reels cannot reach them).
    std::array<CachedLayer, 5> plateBases;
    bool lampsInPlateBase = true;      // off: the Vessa lamps are drawn whole on every frame (for tests)

    // How far each reel picture's visible part reaches from its centre, in
    // the picture's pixels (visibleRadius).
    std::array<float, 2> reelReach {};

    // Whether no pixel the turning reels can draw on lies in a Vessa lamp's
    // rectangle, so that the lamps' unchanging parts can be drawn before
    // the reels.
    bool lampsClearOfReels() const;

    // Whether the Vessa plate's base holds the lamps' unchanging parts.
    bool vessaBaseHoldsLamps() const        { return lampsInPlateBase && lampsClearOfReels(); }

    // A single-section edition's panel, lettering and column, drawn once per
    // size and enabled amount (the plate and the section name go over it).
    CachedLayer singleSectionBackground;

    // The Gorm plate shows gormPulse in steps of 1 / gormPulseSteps (at the
    // largest plate a step moves the picture's edge by under half a pixel);
    // each step's picture is drawn once per size, knob and enabled amount.
    static constexpr int gormPulseSteps = 32;
    static int gormPulseLevel (float pulse) noexcept
    {
        return juce::jlimit (0, gormPulseSteps, juce::roundToInt (pulse * (float) gormPulseSteps));
    }
    std::array<CachedLayer, gormPulseSteps + 1> gormLayers;

    // The Lumo sun's glow shows highShown in steps of 1 / sunHighSteps, each
    // drawn once per size, knob and enabled amount. Its frames turn in steps
    // of sunAngleStep radians (at the largest plate the rim moves by under
    // half a pixel a step); the frames turned for the current step are kept,
    // by slot 2 i (pale frame i) and 2 i + 1 (red frame i).
    static constexpr int sunHighSteps = 32;
    static constexpr float sunAngleStep = 0.004f;
    static int sunHighLevel (float high) noexcept
    {
        return juce::jlimit (0, sunHighSteps, juce::roundToInt (high * (float) sunHighSteps));
    }
    std::array<CachedLayer, sunHighSteps + 1> sunGlowLayers;
    std::map<int, CachedLayer> sunFrameLayers;
    int sunFramesAngleLevel = 0;
    juce::Rectangle<int> meterRect, limiterPanelRect;

    const std::atomic<float>* const limiterReduction;
    DisplaySnapshot* const snapshot;

    // Animation state, advanced by tick and read by painting.
    std::array<float, DisplaySnapshot::historySize> historyCopy {};
    int seenSequence = 0;
    double snapshotTimeMs = -1000.0;
    float levelShown = 0.0f;
    float levelRise = 0.0f;
    float beatClock = 0.0f;
    float lampPulse = 0.0f;
    float reelSpeed = 0.0f;
    float lumoFrame = 0.0f;
    float highShown = 0.0f;
    float beatPulse = 0.0f;
    float mirethAngle = 0.0f;
    float overLed = 0.0f;
    float gormPulse = 0.0f;
    float midShown = 0.0f;
    float badgeFlash = 0.0f;
    float sunspotAngle = -0.45f;
    float cardClock = 0.0f;
    float sunAngle = 0.0f;
    double overUntilMs = 0.0;
    float reelAngle = 0.0f;
    float reductionShown = 0.0f;
    double lastTickMs = 0.0;
    double cardStartMs = 0.0;
    juce::Random random;
    double nextBlinkMs = 0.0;
    double blinkUntilMs = 0.0;
    float blinkLed = 0.0f;

    std::unique_ptr<LimiterSwitch> limiterSwitch, truePeakSwitch;
    std::array<std::unique_ptr<Fader>, 3> faders;     // threshold, release, ceiling
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> switchAttachment, truePeakAttachment;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> faderAttachments;

    // Shows the controls' tooltips inside the editor, as a host window has
    // none of its own; its tooltip window exists while the pointer is over
    // the editor.
    HoverTooltips tooltips { *this, 700 };

private:
    void timerCallback() override;

    // Wakes the display tick when a control is pressed, dragged or moved by
    // its parameter.
    struct ControlWatcher;
    std::unique_ptr<ControlWatcher> controlWatcher;
    double nextCardFlipMs (double nowMs) const;
    MinimisedAnswer minimisedAnswer;

    void buildFullEdition (juce::AudioProcessorValueTreeState&, const juce::Image& knob);
    void buildSingleSection (juce::AudioProcessorValueTreeState&, const juce::Image& knob);
    void setupSectionDial (juce::AudioProcessorValueTreeState&, const juce::Image& knob, int dialIndex);
    void layOutFullEdition();
    void layOutSingleSection();
    int shownSection() const noexcept       { return editionIndex; }

    void paintFullEdition (juce::Graphics&);
    void paintSingleSection (juce::Graphics&);
    void paintSingleSectionBackground (juce::Graphics&, float enabled);
    void paintCachedSingleSectionBackground (juce::Graphics&, float enabled);
    bool plateClearOfColumnEdges() const;
    void paintBackdrop (juce::Graphics&);

    // The full edition's areas that the display tick repaints (plates,
    // badge, input/output lamp, card panel, meter).
    std::array<juce::Rectangle<int>, 9> tickRepaintAreas() const;
    void paintColumnShade (juce::Graphics&, int s, float enabled);

    // What the window shows under plate s before the plate is drawn.
    void paintBeneathPlate (juce::Graphics&, int s);

    // Copies what lies under plate s straight into image (of the plate's
    // size) when that is one picture (the backdrop, or a single-section
    // edition's cached panel); false when it has to be drawn.
    bool copyBeneathPlate (juce::Image& image, int s);
    void paintBadgeAndLamp (juce::Graphics&);
    void paintCardPanel (juce::Graphics&);
    void paintMeter (juce::Graphics&);
    void drawCard (juce::Graphics&, const juce::Image& picture, float dx, float dy, float tilt,
                   float angle, float alpha, float squash) const;

    void paintGormPlate (juce::Graphics&, juce::Rectangle<float> p, float e, float v);
    void drawGormPicture (juce::Graphics&, juce::Rectangle<float> p, float e, float v, float pulse) const;
    void paintVessaPlate (juce::Graphics&, float e, float v);
    void paintVessaLamps (juce::Graphics&, float e, float v);

    // Whether plate s is drawn into plateImages[s]: the Vessa, Lumo or
    // Mireth plate fully switched on and showing something, or the Krisp
    // plate fully switched on, on a device that is not scaled, and in a
    // single-section edition clear of the column's rounded edges (else it is
    // drawn through g, clipped to the shape).
    bool platePaintedThroughImage (juce::Graphics&, int s) const;

    // Draws plate s into plateImages[s] over what lies beneath it, then
    // copies that to g.
    void paintPlateThroughImage (juce::Graphics&, int s, float e, float v);

    // The picture plate s starts from on each frame (plateBases), drawn for
    // enabled amount e; empty when the plate has no area.
    const juce::Image& plateBase (int s, float e);

    // The parts of the Vessa lamps that change only with e (dark inset and
    // unlit picture), and the lit picture at the lamps' brightness.
    void paintVessaLampBases (juce::Graphics&, float e);
    float vessaLampBrightness (float e, float v) const;

    // Leaves the plates that are drawn through their images out of g's clip
    // (their pictures cover what would be drawn under them).
    void excludePlatesDrawnThroughImages (juce::Graphics&) const;
    void paintLumoSun (juce::Graphics&, juce::Rectangle<float> p, float e, float v);

    // The Lumo sun's cached layers (the glow, then the turned frames) in
    // drawing order, each given to the callback with its key, the opacity to
    // draw it at, and how to draw it (the second way, straight into a fresh
    // layer's pixels, may be empty). The spots go over them.
    using LayerDrawing = std::function<void (juce::Graphics&)>;
    using LayerPixels = std::function<bool (juce::Image&)>;
    using SunLayer = std::function<void (CachedLayer&, const CachedLayer::Key&, float opacity, const LayerDrawing&, const LayerPixels&)>;
    void paintSunLayers (juce::Rectangle<float> p, float e, float v, const SunLayer&);
    void paintSunspots (juce::Graphics&, juce::Rectangle<float> p, float e, float v);
    void paintKrispWave (juce::Graphics&, juce::Rectangle<float> p, float e, float v);
    void paintKrispBaseline (juce::Graphics&, juce::Rectangle<float> p, float e) const;

    // The Krisp wave's polyline on plate p for knob v, into krispPoints; false
    // (with nothing laid out) while the level is too low to show a wave.
    bool layOutKrispWave (juce::Rectangle<float> p, float v);

    // The wave's two strokes, wide and faint then thin and bright, for the
    // enabled amount e; and the clip they are drawn under.
    struct WaveStroke
    {
        float thickness;
        juce::Colour colour;
    };

    std::array<WaveStroke, 2> krispStrokes (float e) const;
    juce::Rectangle<int> krispStrokeClip() const;

    // Scratch for the wave and the sparks on each frame, kept so that
    // painting allocates nothing once the first frames are drawn.
    std::array<juce::Point<float>, DisplaySnapshot::historySize> krispPoints {};
    StrokeOutline krispOutline;
    std::vector<juce::Point<float>> sparkCorners;
    PolygonTable plateTable;

    void paintMirethSparks (juce::Graphics&, juce::Rectangle<float> p, float e, float v);
    void noteSparkShown (juce::Rectangle<float> glow);

    const juce::Image& backdropInUse() const noexcept { return isFullEdition() ? scaledBackdrop : columnImage; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarEditor)
};

// What the processor's createEditor builds: the editor wired to the
// processor's parameter state, published limiter reduction and display
// snapshot.
juce::AudioProcessorEditor* createVelmarEditor (Torvane& processor);
