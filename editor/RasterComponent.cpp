/*
 * Builds the editor panel at fixed design coordinates. It holds one knob per row of controlSpecs,
 * a sub-frequency dial with note readouts, MIDI, invert, display-mode and tooltips buttons, and
 * the processor's visualizer. Each knob and the dial attach to a parameter in
 * processor.parameters, then get their own range mapping, text conversion and double-click
 * default. The constructor wires everything before setting processor.editorOpen. The destructor
 * undoes it so the visualizer, which belongs to the processor, keeps no callbacks or help text
 * pointing back here.
 */
#include "editor/RasterComponent.h"

#include <cmath>
#include <utility>

#include "engine/DravoneAudioProcessor.h"

namespace
{
    struct Bounds
    {
        int x, y, width, height;

        juce::Rectangle<int> toRectangle() const { return { x, y, width, height }; }
    };

    // One row per knob, indexed by control kind. The area holds the caption
    // on top and the knob below it.
    struct ControlSpec
    {
        const char* parameterId;
        const char* caption;
        // compact selects the small knob variant, its smaller caption and value font, and its
        // lifted text box.
        bool compact;
        int textBoxWidth;
        int textBoxHeight;
        // When not null, this names one more look-and-feel flag that is set to true on the knob.
        const char* extraProperty;
        bool logarithmicTravel;
        // Caption and knob share this area; layoutControl splits it.
        Bounds area;
    };

    // Rows are indexed by control kind, so their order must match controlHelpTexts. Screen
    // position does not follow row order: Glide is last yet sits between Fine and Humanize.
    constexpr ControlSpec controlSpecs[RasterComponent::numControls] = {
        { "tune",          "Fine",      true,  64, 18, "centreOriginTrack", false, {  27, 222,  82, 100 } },
        { "humanize",      "Humanize",  true,  64, 18, nullptr,             false, { 209, 222,  82, 100 } },
        { "threshold",     "Threshold", false, 84, 22, nullptr,             false, {  33, 479, 100, 134 } },
        { "sustain",       "Sustain",   false, 84, 22, nullptr,             true,  { 144, 479, 100, 134 } },
        { "release",       "Release",   false, 84, 22, nullptr,             true,  { 255, 479, 100, 134 } },
        { "dry",           "Original",  false, 84, 22, nullptr,             false, { 650, 479, 100, 134 } },
        { "bassReduce",    "Amount",    false, 84, 22, nullptr,             false, { 403, 479,  98, 134 } },
        { "bassFrequency", "Frequency", false, 84, 22, nullptr,             false, { 512, 479,  98, 134 } },
        { "level",         "Sub",       false, 84, 22, nullptr,             false, { 781, 479, 100, 134 } },
        { "output",        "Output",    false, 84, 22, nullptr,             false, { 912, 479, 100, 134 } },
        { "shape",         "Shape",     true,  74, 18, "shapeSymbols",      false, {  27, 328, 134, 100 } },
        { "drive",         "Saturate",  true,  64, 18, nullptr,             false, { 167, 328,  99, 100 } },
        { "glide",         "Glide",     true,  64, 18, nullptr,             false, { 118, 222,  82, 100 } },
    };

    constexpr Bounds tooltipsButtonBounds     { 991,  27,  36,  26 };
    constexpr Bounds midiButtonBounds         { 254,  81,  36,  26 };
    constexpr Bounds waveformButtonBounds     { 949,  81,  36,  26 };
    constexpr Bounds spectrumButtonBounds     { 991,  81,  36,  26 };
    constexpr Bounds subFrequencySliderBounds {  35, 111, 112,  96 };
    constexpr Bounds noteNameLabelBounds      { 155, 119, 121,  47 };
    constexpr Bounds noteFrequencyLabelBounds { 150, 171, 131,  27 };
    constexpr Bounds visualizerBounds         { 327, 113, 700, 306 };
    constexpr Bounds invertButtonBounds       { 785, 623,  92,  24 };

    constexpr int maximumCaptionHeight = 22;
    // Both display-mode buttons share this id, so JUCE turns one off when the other turns on.
    constexpr int displayModeRadioGroup = 420;
    constexpr int popupHoverTimeoutMs = 2000;
    constexpr double subFrequencyCentreNote = 45.0;

    // Angle 0 is 12 o'clock in JUCE's rotary convention. The span is 1.56 pi (about 281 degrees),
    // centred on 2 pi at the top, which leaves the opening at the bottom.
    const float rotaryStartAngle = juce::MathConstants<float>::pi * 1.22f;
    const float rotaryEndAngle = juce::MathConstants<float>::pi * 2.78f;

    const juce::Colour noteNameBackground (0xff0b161d);

    // Help texts by control kind, then those of the other controls.
    const char* const controlHelpTexts[RasterComponent::numControls] = {
        "Fine: adjust the sub pitch by up to one semitone in either direction (100 cents). Double-click to reset.",
        "Humanize: introduce small pitch variations for a less uniform sub sound. 0% keeps the pitch fixed.",
        "Threshold: input level needed to trigger the sub. Lower it for quieter hits. You can also drag the threshold handle or dashed line in either display mode.",
        "Sustain: how long the generated sub holds before fading out, up to 3 seconds. New hits restart the hold without resetting the sine phase.",
        "Release: how long the sub fades after Sustain, up to 5 seconds. Shorter values give a tighter tail; longer values let it ring out.",
        "Original: level of the original signal after Bass Reduction. Turn it down to hear more of the generated sub.",
        "Amount: lower the bass in the original signal to make room for the sub. 0 dB leaves it unchanged. At -infinity, a 36 dB/oct high-pass removes the original deep bass, with a smooth transition around Frequency. The generated sub is unaffected.",
        "Frequency: transition frequency of the bass reduction; the -3 dB cutoff at maximum reduction. Raise it to reduce a wider low-frequency range in the original signal.",
        "Sub: level of the generated bass, independent of the original signal.",
        "Output: final gain applied to the combined original signal and generated sub.",
        "Shape: blend up to 20% Saw into the Sine sub. Fully left is pure Sine; fully right is 20% Saw. Double-click for Sine.",
        "Saturate: add warmth and harmonics to the generated sub, from 0 to 100%, with approximate level compensation and softened upper harmonics. 0% stays clean. Original is unaffected.",
        "Glide: time for MIDI pitch changes during a running sub, from 0 to 1000 ms. 0 keeps the fast, click-free transition. New notes during a slide continue from the current pitch. MIDI must be enabled.",
    };

    const char* const subFrequencyHelpText = "Sub Frequency: choose the sub's musical note in semitone steps. Fine adjusts cents. Double-click resets to A1.";
    const char* const midiHelpText = "MIDI Follow: the last Note On sets the sub pitch, folded into D#1-D2 regardless of octave. The kick still triggers the envelope. Note Off for the latest note/channel stops the sub with a 10 ms fade. The last pitch stays latched for the next kick. Switch off to return to manual tuning.";
    const char* const invertHelpText = "Invert: reverse the generated sub's polarity. Compare both settings to find the fuller combination with the original kick.";
    const char* const waveformHelpText = "Waveform: show each detected input hit from the left edge, even below the sub threshold. Cyan is input; violet is the generated sub.";
    const char* const spectrumHelpText = "Spectrum: compare the original signal after Bass Reduction (cyan, before Original and Output gain) and generated sub (violet) by frequency. Low frequencies are on the left; the vertical scale shows dBFS.";
    const char* const displayHelpText = "Cyan shows the original input in Waveform mode and the original after Bass Reduction in Spectrum mode. Violet shows the generated sub. Drag the threshold handle or dashed line to set Threshold. The trigger always measures the unfiltered input peak, not individual spectrum bands.";
    const char* const tooltipsHelpText = "Tooltips are on. Hover over a control to learn what it does. Click here to turn explanations off.";

    // "Ø Invert": U+00D8, a space, "Invert".
    const char* const invertButtonText = "\xc3\x98 Invert";

    // The same faint lines for every editor: the generator is seeded, and each
    // row takes its three draws in a fixed order.
    juce::Image makeRasterTexture()
    {
        // The final true clears the image, so rows outside each line stay fully transparent.
        juce::Image texture (juce::Image::ARGB, RasterComponent::designWidth, RasterComponent::designHeight, true);
        juce::Graphics g (texture);
        juce::Random random (42);

        for (int y = 0; y < RasterComponent::designHeight; ++y)
        {
            // Each line has alpha from 0.006 to 0.029. It ends 0 to 100 px short of the right edge
            // and starts 0 to 59 px from the left.
            const float alpha = random.nextFloat() * 0.023f + 0.006f;
            const float right = (float) RasterComponent::designWidth - random.nextFloat() * 100.0f;
            const float left = (float) random.nextInt (60);

            if (right > left)
            {
                g.setColour (juce::Colours::white.withAlpha (alpha));
                g.drawHorizontalLine (y, left, right);
            }
        }

        return texture;
    }

    // A double-click puts the knob back to its parameter's default, in the
    // parameter's own units.
    void setDoubleClickToDefault (juce::Slider& slider, juce::AudioProcessorValueTreeState& parameters, const char* parameterId)
    {
        // If the ID is not found, the knob gets no reset. getDefaultValue is normalised, so it is
        // converted to the parameter's units, which the attached slider also uses. altModifier
        // makes an alt-click reset the knob as well.
        if (auto* parameter = parameters.getParameter (parameterId))
            slider.setDoubleClickReturnValue (true, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                              juce::ModifierKeys::altModifier);
    }

    void setRotaryStyle (juce::Slider& slider)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // The final true stops drags at both ends instead of wrapping round.
        slider.setRotaryParameters (rotaryStartAngle, rotaryEndAngle, true);
    }
}

RasterComponent::RasterComponent (DravoneAudioProcessor& p)
    : processor (p),
      invertButton (juce::String::fromUTF8 (invertButtonText)),
      midiButton ("MIDI", DisplayModeButton::midiIcon),
      waveformButton ("Waveform", DisplayModeButton::waveformIcon),
      spectrumButton ("Spectrum", DisplayModeButton::spectrumIcon),
      tooltipsButton ("Tooltips", DisplayModeButton::tooltipsIcon)
{
    setLookAndFeel (&customLookAndFeel);
    // Tells JUCE this component paints all of its bounds, so nothing behind it is redrawn.
    setOpaque (true);

    rasterTexture = makeRasterTexture();

    for (int kind = 0; kind < numControls; ++kind)
        setUpControl (kind);

    setUpSubFrequencySlider();

    noteNameLabel.setJustificationType (juce::Justification::centred);
    noteNameLabel.setFont (juce::Font (34.0f));
    noteNameLabel.setColour (juce::Label::textColourId, customLookAndFeel.accentColour);
    noteNameLabel.setColour (juce::Label::backgroundColourId, noteNameBackground);
    addAndMakeVisible (noteNameLabel);

    noteFrequencyLabel.setJustificationType (juce::Justification::centred);
    noteFrequencyLabel.setFont (juce::Font (18.0f));
    addAndMakeVisible (noteFrequencyLabel);

    addAndMakeVisible (midiButton);
    // The attachment keeps the button's toggle state and the midiFollow parameter in step, in both
    // directions.
    midiFollowAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters, "midiFollow", midiButton);

    addAndMakeVisible (invertButton);
    invertAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters, "polarity", invertButton);

    auto& visualizer = processor.visualizer;
    addAndMakeVisible (visualizer);

    // The display keeps its mode while no editor is open; show it without
    // running the click handlers.
    waveformButton.setRadioGroupId (displayModeRadioGroup);
    spectrumButton.setRadioGroupId (displayModeRadioGroup);
    waveformButton.setToggleState (visualizer.displayMode == Visualizer::waveform, juce::dontSendNotification);
    spectrumButton.setToggleState (visualizer.displayMode == Visualizer::spectrum, juce::dontSendNotification);

    waveformButton.onClick = [this] { showWaveform(); };
    spectrumButton.onClick = [this] { showSpectrum(); };
    addAndMakeVisible (waveformButton);
    addAndMakeVisible (spectrumButton);

    tooltipsButton.onClick = [this] { toggleTooltips(); };
    addAndMakeVisible (tooltipsButton);

    // Reapplies the tooltip choice stored on the processor, which also decides whether a HoverHelp
    // bubble exists.
    setTooltipsEnabled (processor.tooltipsEnabled);

    // A drag on the display becomes one host gesture: begin, any number of threshold changes, then
    // end.
    visualizer.onDragStart = [this] { beginThresholdGesture(); };
    visualizer.onDragEnd = [this] { endThresholdGesture(); };
    visualizer.onThresholdChanged = [this] (float linearThreshold) { setThresholdFromDisplay (linearThreshold); };

    // The audio thread feeds the display only once every control and callback
    // is in place.
    processor.editorOpen.store (true);

    // Fill the readouts before the window first paints, not 33 ms later.
    timerCallback();
    startTimer (timerIntervalMs);
}

RasterComponent::~RasterComponent()
{
    // Stopped first so timerCallback cannot run while members are being torn down.
    stopTimer();
    processor.editorOpen.store (false);

    // The display outlives this component: nothing it keeps may point back here.
    auto& visualizer = processor.visualizer;
    visualizer.onDragStart = nullptr;
    visualizer.onDragEnd = nullptr;
    visualizer.onThresholdChanged = nullptr;

    // Destroying the bubble removes it as a mouse listener from this component. The display's help
    // text is cleared because the display lives on.
    hoverHelp.reset();
    visualizer.setTooltip ({});

    // Cleared before the member customLookAndFeel is destroyed, so this component never refers to
    // a deleted look.
    setLookAndFeel (nullptr);

    // Declared before the button it binds, so it would otherwise outlive it.
    midiFollowAttachment.reset();
}

void RasterComponent::setUpControl (int kind)
{
    const auto& spec = controlSpecs[kind];
    auto& control = controls[(size_t) kind];
    auto& knob = control.slider;
    auto& caption = control.label;

    // Set before the knob is laid out or painted, since both read the flag.
    knob.getProperties().set ("compactControl", spec.compact);
    knob.setLookAndFeel (&customLookAndFeel);
    setRotaryStyle (knob);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, spec.textBoxWidth, spec.textBoxHeight);
    knob.setName (spec.caption);

    if (spec.extraProperty != nullptr)
        knob.getProperties().set (spec.extraProperty, true);

    knob.setPopupDisplayEnabled (false, false, this, popupHoverTimeoutMs);
    addAndMakeVisible (knob);

    caption.setText (spec.caption, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (juce::Font (spec.compact ? 12.0f : 14.0f));
    addAndMakeVisible (caption);

    // The attachment installs the parameter's range, text conversion and value. The lines after it
    // override part of that: the log range reuses the minimum and maximum it set, and the two text
    // functions replace the parameter's own.
    control.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, spec.parameterId, knob);

    // Times are felt in ratios: the knob travels logarithmically in ms, while
    // hosts keep the parameter's own linear range.
    if (spec.logarithmicTravel)
    {
        knob.setNormalisableRange (juce::NormalisableRange<double> (knob.getMinimum(), knob.getMaximum(),
                                                                    &RasterComponent::logFrom0To1,
                                                                    &RasterComponent::logTo0To1,
                                                                    &RasterComponent::snapToWholeValue));
    }

    knob.textFromValueFunction = [kind] (double value) { return textFromValueForControl (kind, value); };
    knob.valueFromTextFunction = [kind] (const juce::String& text) { return valueFromTextForControl (kind, text); };
    // Refreshes the shown text with the new formatter without waiting for a value change.
    knob.updateText();

    setDoubleClickToDefault (knob, processor.parameters, spec.parameterId);
}

void RasterComponent::setUpSubFrequencySlider()
{
    setRotaryStyle (subFrequencySlider);
    // No text box: the note name and frequency labels show the dial's value instead.
    subFrequencySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    subFrequencySlider.setName ("Sub Frequency");
    subFrequencySlider.getProperties().set ("hideValueTrack", true);
    addAndMakeVisible (subFrequencySlider);

    subFrequencyAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "frequency", subFrequencySlider);

    // A1, the default note, sits at the top of the dial.
    const double start = subFrequencySlider.getMinimum();
    const double end = subFrequencySlider.getMaximum();
    // NormalisableRange maps v to x^skew with x = (v - start) / (end - start). For the centre
    // note, x^(log 0.5 / log x) = 0.5. Example: a centre at x = 0.25 gives skew 0.5, and 0.25^0.5
    // = 0.5. The 1.0 interval snaps to whole semitones.
    const double skew = std::log (0.5) / std::log ((subFrequencyCentreNote - start) / (end - start));
    subFrequencySlider.setNormalisableRange (juce::NormalisableRange<double> (start, end, 1.0, skew, false));

    setDoubleClickToDefault (subFrequencySlider, processor.parameters, "frequency");

    subFrequencySlider.textFromValueFunction = [] (double value) { return noteNameFromValue (value); };
}

void RasterComponent::resized()
{
    const std::pair<juce::Component*, Bounds> placements[] = {
        { &tooltipsButton,           tooltipsButtonBounds },
        { &midiButton,               midiButtonBounds },
        { &waveformButton,           waveformButtonBounds },
        { &spectrumButton,           spectrumButtonBounds },
        { &subFrequencySlider,       subFrequencySliderBounds },
        { &noteNameLabel,            noteNameLabelBounds },
        { &noteFrequencyLabel,       noteFrequencyLabelBounds },
        { &processor.visualizer,     visualizerBounds },
        { &invertButton,             invertButtonBounds },
    };

    for (const auto& [component, bounds] : placements)
        component->setBounds (bounds.toRectangle());

    for (int kind = 0; kind < numControls; ++kind)
        layoutControl (kind, controlSpecs[kind].area.toRectangle());

    // The background image was drawn for the old size.
    background = {};
}

void RasterComponent::layoutControl (int index, juce::Rectangle<int> area)
{
    if (! juce::isPositiveAndBelow (index, numControls))
        return;

    auto& control = controls[(size_t) index];
    // The caption takes the top 22 px, or all of a shorter area, and the knob gets the rest. A 100
    // x 134 area gives a 100 x 22 caption over a 100 x 112 knob.
    control.label.setBounds (area.removeFromTop (juce::jmin (maximumCaptionHeight, area.getHeight())));
    control.slider.setBounds (area);
}

void RasterComponent::setTooltipsEnabled (bool on)
{
    // Kept on the processor so the choice survives closing and reopening the editor.
    processor.tooltipsEnabled = on;

    tooltipsButton.setToggleState (on, juce::dontSendNotification);
    tooltipsButton.setName (on ? "Disable tooltips" : "Enable tooltips");

    // An empty string when off, so the same calls both set and clear every help text.
    const auto help = [on] (const char* text) { return on ? juce::String (text) : juce::String(); };

    for (int kind = 0; kind < numControls; ++kind)
    {
        auto& control = controls[(size_t) kind];
        control.slider.setTooltip (help (controlHelpTexts[kind]));
        // Caption and knob share one text, so hovering either explains the control.
        control.label.setTooltip (help (controlHelpTexts[kind]));
    }

    subFrequencySlider.setTooltip (help (subFrequencyHelpText));
    noteNameLabel.setTooltip (help (subFrequencyHelpText));
    noteFrequencyLabel.setTooltip (help (subFrequencyHelpText));

    midiButton.setTooltip (help (midiHelpText));
    invertButton.setTooltip (help (invertHelpText));
    waveformButton.setTooltip (help (waveformHelpText));
    spectrumButton.setTooltip (help (spectrumHelpText));
    processor.visualizer.setTooltip (help (displayHelpText));
    tooltipsButton.setTooltip (help (tooltipsHelpText));

    if (on)
    {
        // Created only once, so enabling twice never adds a second bubble or mouse listener.
        if (hoverHelp == nullptr)
            hoverHelp = std::make_unique<HoverHelp> (*this);
    }
    else
    {
        hoverHelp.reset();
    }
}

void RasterComponent::showWaveform()
{
    // Only the visualizer's mode changes; the radio group has already switched the other button
    // off.
    processor.visualizer.displayMode = Visualizer::waveform;
    processor.visualizer.repaint();
}

void RasterComponent::showSpectrum()
{
    processor.visualizer.displayMode = Visualizer::spectrum;
    processor.visualizer.repaint();
}

void RasterComponent::toggleTooltips()
{
    // The ToggleButton has already flipped its state before onClick runs, so this reads the new
    // state.
    setTooltipsEnabled (tooltipsButton.getToggleState());
}

void RasterComponent::beginThresholdGesture()
{
    // With no parameter of that ID, the gesture calls do nothing.
    if (auto* threshold = processor.parameters.getParameter ("threshold"))
        threshold->beginChangeGesture();
}

void RasterComponent::endThresholdGesture()
{
    if (auto* threshold = processor.parameters.getParameter ("threshold"))
        threshold->endChangeGesture();
}

void RasterComponent::setThresholdFromDisplay (float linearThreshold)
{
    // The display's value is mapped through the parameter's own range to 0-1.
    // setValueNotifyingHost then lets the attached knob and the host both follow it.
    if (auto* threshold = processor.parameters.getParameter ("threshold"))
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (linearThreshold));
}
