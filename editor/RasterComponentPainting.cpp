#include "editor/RasterComponent.h"

#include <cmath>

#include "BinaryData.h"
#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

namespace
{
    struct Section
    {
        float x, y, width, height;
        const char* title;
    };

    // In drawing order; the first is the header strip behind the logo.
    constexpr Section sections[] = {
        {  14.0f,  14.0f, 1032.0f,  53.0f, "" },
        {  14.0f,  75.0f,  291.0f, 360.0f, "TUNING" },
        { 313.0f,  75.0f,  733.0f, 360.0f, "INPUT / TRIGGER" },
        {  14.0f, 443.0f,  359.0f, 210.0f, "ENVELOPE" },
        { 381.0f, 443.0f,  244.0f, 210.0f, "BASS REDUCTION" },
        { 633.0f, 443.0f,  413.0f, 210.0f, "MIX" },
    };

    const juce::Colour groundColour (0xff080e13);
    const juce::Colour borderColour (0xff334955);
    const juce::Colour panelTopLeftColour (0xff34414b);
    const juce::Colour panelBottomRightColour (0xff10191f);
    const juce::Colour panelOutlineColour (0xff52636d);
    constexpr juce::uint8 panelTitleAlpha = 0xd1;

    const juce::Rectangle<float> logoArea (43.0f, 24.0f, 180.0f, 32.0f);

    // The wordmark is drawn three times: a dark pass half a unit above and a
    // light pass 0.6 below the face give it an engraved look.
    struct WordmarkPass
    {
        juce::uint32 argb;
        float y;
    };

    constexpr WordmarkPass wordmarkPasses[] = {
        { 0x73000000, 29.5f },
        { 0x2ed5e5ed, 30.6f },
        { 0x9e9aafb9, 30.0f },
    };

    constexpr float wordmarkX = 869.0f;
    constexpr float wordmarkWidth = 106.0f;
    constexpr float wordmarkHeight = 20.2f;

    // Fills the picture's alpha with the current colour. JUCE turns the whole
    // clip region into a mask of the picture before it fills, so the clip is
    // first cut down to the picture's box: the same picture (to within a unit
    // of rounding here and there) for a fraction of the work on a large window.
    void drawMask (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area, juce::RectanglePlacement placement)
    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (area.getSmallestIntegerContainer());
        g.drawImage (picture, area, placement, true);
    }

    // The image cache decodes each picture once and keeps it while it is used.
    juce::Image logoImage() { return juce::ImageCache::getFromMemory (DravoneBinaryData::logo_png, DravoneBinaryData::logo_pngSize); }
    juce::Image wordmarkImage() { return juce::ImageCache::getFromMemory (DravoneBinaryData::velmorant_png, DravoneBinaryData::velmorant_pngSize); }
}

void RasterComponent::timerCallback()
{
    auto& parameters = processor.parameters;
    const int followedNote = processor.subGenerator.followedNote.load();

    // While MIDI sets the pitch, the knob would only mislead: the readouts
    // follow the note, and the knob keeps the parameter's value, disabled.
    const bool followingMidi = dravone::parameters::read (parameters, "midiFollow") > 0.5f && followedNote >= 0;
    const float shownNote = followingMidi ? (float) followedNote : dravone::parameters::read (parameters, "frequency");
    subFrequencySlider.setEnabled (! followingMidi);

    const float tuneCents = dravone::parameters::read (parameters, "tune");
    const double baseHz = processor.subGenerator.frequencyOfNote (juce::roundToInt (shownNote));
    const double hz = baseHz * std::pow (2.0, (double) tuneCents / 1200.0);

    noteNameLabel.setText (subFrequencySlider.getTextFromValue (shownNote), juce::dontSendNotification);
    noteFrequencyLabel.setText (juce::String (hz, 2) + " Hz", juce::dontSendNotification);

    // The parameter wins over a dragged copy: the display shows what the
    // host holds.
    auto& visualizer = processor.visualizer;
    visualizer.threshold = dravone::parameters::read (parameters, "threshold");

    if (visualizer.displayMode == Visualizer::spectrum)
        visualizer.analyser.update();

    visualizer.repaint();
}

void RasterComponent::paint (juce::Graphics& g)
{
    // The background never changes at a given scale, but drawn afresh it costs
    // more than everything else in the window together: the scaled texture
    // alone is a resampling pass over every pixel. So it is drawn once per
    // scale into an image of the window's own pixels, and each paint only
    // copies the part that the clip asks for.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (pixelScale <= 0.0f)
        return;

    if (background.isNull() || pixelScale != backgroundScale || backgroundTexture != rasterTexture)
        renderBackground (pixelScale);

    // Undoing the scale leaves a whole-pixel translation, which JUCE copies
    // row by row instead of resampling. (Were the raster ever placed between
    // pixels, JUCE would resample the image: still in place, only softer.)
    juce::Graphics::ScopedSaveState savedState (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / pixelScale));
    g.setOpacity (1.0f);
    g.drawImageAt (background, 0, 0);
}

void RasterComponent::renderBackground (float pixelScale)
{
    const auto pixels = getLocalBounds().toFloat().transformedBy (juce::AffineTransform::scale (pixelScale))
                                                  .getSmallestIntegerContainer();

    // Opaque throughout, so RGB loses nothing, and copies from it need no
    // blending.
    background = juce::Image (juce::Image::RGB, juce::jmax (1, pixels.getRight()), juce::jmax (1, pixels.getBottom()), false);
    backgroundScale = pixelScale;
    backgroundTexture = rasterTexture;

    juce::Graphics g (background);
    g.addTransform (juce::AffineTransform::scale (pixelScale));
    drawBackground (g);
}

void RasterComponent::drawBackground (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState outerState (g);

    g.fillAll (groundColour);

    g.setColour (borderColour);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (5.0f), 12.0f, 2.0f);

    for (const auto& section : sections)
        drawSection (g, { section.x, section.y, section.width, section.height }, section.title);

    // The panel titles leave a translucent colour behind, whose alpha would
    // otherwise dim the texture.
    if (rasterTexture.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImageAt (rasterTexture, 0, 0);
    }

    g.setColour (customLookAndFeel.textColour);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawMask (g, logoImage(), logoArea, juce::RectanglePlacement::centred);

    const auto wordmark = wordmarkImage();
    juce::Graphics::ScopedSaveState savedState (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (const auto& pass : wordmarkPasses)
    {
        g.setColour (juce::Colour (pass.argb));
        drawMask (g, wordmark, { wordmarkX, pass.y, wordmarkWidth, wordmarkHeight }, juce::RectanglePlacement::stretchToFit);
    }
}

void RasterComponent::drawSection (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    g.setGradientFill (juce::ColourGradient (panelTopLeftColour, area.getX(), area.getY(),
                                             panelBottomRightColour, area.getRight(), area.getBottom(), false));
    g.fillRoundedRectangle (area, 5.0f);

    g.setColour (panelOutlineColour);
    g.drawRoundedRectangle (area, 5.0f, 1.0f);

    g.setColour (customLookAndFeel.textColour.withAlpha (panelTitleAlpha));
    g.setFont (juce::Font (15.0f));
    g.drawText (title, juce::Rectangle<float> (area.getX() + 18.0f, area.getY() + 10.0f, juce::jmax (0.0f, area.getWidth() - 36.0f), 22.0f),
                juce::Justification::left, true);
}
