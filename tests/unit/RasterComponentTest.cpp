/*
 * Unit tests that pin the editor's raster component to its design layout, bindings and pixels.
 * Each test builds a DravoneAudioProcessor with a RasterComponent around it, through RasterRig,
 * which lays the component out at designWidth by designHeight so every bounds check reads in
 * design units. No message loop runs, so tests drive the component directly: they write
 * parameters, send synthetic mouse events, call timerCallback themselves and reach into its public
 * members. The painting tests render paint and drawBackground into images at several scales, pixel
 * formats and clip regions, and compare them pixel by pixel through ImageProbe.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "ImageProbe.h"
#include "editor/HoverHelp.h"
#include "editor/RasterComponent.h"
#include "engine/DravoneAudioProcessor.h"

namespace
{
    // A processor with its raster laid out at design size, as the editor
    // window holds it.
    struct RasterRig
    {
        // Declared before raster, so it is constructed first and destroyed last; the component is
        // built on a reference to it and is always gone before the processor is.
        DravoneAudioProcessor processor;
        // Held by pointer so close and reopen can destroy and rebuild the editor while the
        // processor, and whatever it keeps for the editor, lives on.
        std::unique_ptr<RasterComponent> raster;

        // Each rig starts with an open editor, as a host window would show it.
        RasterRig() { open(); }

        void open()
        {
            // Constructing the component claims the processor's shared pieces: as the tests below
            // check, editorOpen goes true, the visualizer becomes its child and the readouts are
            // filled at once.
            raster = std::make_unique<RasterComponent> (processor);
            // The expected rectangles throughout these tests are in these design units, so the
            // layout must run at exactly this size.
            raster->setBounds (0, 0, RasterComponent::designWidth, RasterComponent::designHeight);
        }

        // Destroying the component must hand back editorOpen, the visualizer and its callbacks;
        // the lifetime tests check this through here.
        void close() { raster.reset(); }
        // The old editor is destroyed before the new one is built, so the two never hold the
        // shared visualizer at once, and the new one sees only what the processor remembered.
        void reopen() { close(); open(); }

        // The visualizer belongs to the processor, not the component, so it outlives each editor
        // and carries displayMode across a reopen.
        Visualizer& visualizer() { return processor.visualizer; }

        // Takes the value in the parameter's own units: convertTo0to1 maps it to the normalised
        // form setValueNotifyingHost expects, so attached controls hear it as they would hear a
        // host edit.
        void setParameter (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // Reads the raw value in the parameter's own units, which is what a control's write must
        // land as.
        float raw (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    };

    // Builds a mouse event at the centre of c in its own coordinates, with event and press at the
    // same moment and a single click; callers pass it straight into the handlers.
    juce::MouseEvent mouseEventOn (juce::Component& c, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> centre = c.getLocalBounds().getCentre().toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, centre, now, 1, false);
    }

    // Press and release over the button, as a mouse would: the click runs at
    // once, where triggerClick would wait for the message loop.
    void click (juce::Button& button)
    {
        // Only the left button is held, the plain click every caller wants.
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        // Button's mouse handlers are reached through Component, where they are public; virtual
        // dispatch still runs the button's own overrides.
        auto& component = static_cast<juce::Component&> (button);
        // Down then up over the centre: the button fires its click on the release, so the toggle
        // and its parameter change before click returns.
        component.mouseDown (mouseEventOn (button, left));
        component.mouseUp (mouseEventOn (button, left));
    }

    // Counts only direct children of type HoverHelp, so a second bubble left by a repeated
    // switch-on would show as 2.
    int countHoverHelps (juce::Component& parent)
    {
        int count = 0;
        for (auto* child : parent.getChildren())
            if (dynamic_cast<HoverHelp*> (child) != nullptr)
                ++count;
        return count;
    }

    // Lists the children in the order the component is expected to add them: each control's slider
    // then its caption, then the other widgets with the processor's visualizer between Invert and
    // the display-mode buttons. In JUCE child order is also paint order, so later children draw
    // over earlier ones.
    std::vector<juce::Component*> expectedChildOrder (RasterRig& rig)
    {
        auto& r = *rig.raster;
        std::vector<juce::Component*> order;

        for (auto& control : r.controls)
        {
            order.push_back (&control.slider);
            order.push_back (&control.label);
        }

        for (juce::Component* c : std::initializer_list<juce::Component*> { &r.subFrequencySlider, &r.noteNameLabel, &r.noteFrequencyLabel,
                                                                            &r.midiButton, &r.invertButton, &rig.visualizer(),
                                                                            &r.waveformButton, &r.spectrumButton, &r.tooltipsButton })
            order.push_back (c);

        return order;
    }
}

// Checks all 13 knobs' caption, bounds, text box, style and properties. Rows follow the screen,
// left to right and top to bottom, while kind indexes controls, so the caption in SCOPED_TRACE
// names a failing row.
TEST (RasterComponent, EveryKnobHasItsCaptionBoundsTextBoxAndProperties)
{
    struct Case
    {
        // Index into controls; it does not follow the row order.
        int kind;
        const char* caption;
        juce::Rectangle<int> captionBounds;
        juce::Rectangle<int> knobBounds;
        // Compact knobs get the narrower, shorter text box, except Shape, whose wider slot also
        // gets a 74-wide box.
        int textBoxWidth, textBoxHeight;
        // compact also picks the 12-unit caption font over 14; centreOriginTrack and shapeSymbols
        // must be present only where true.
        bool compact, centreOriginTrack, shapeSymbols;
    };

    // Each knob starts where its caption ends: Fine's caption runs from y 222 to 244 and its knob
    // from 244 to 322, so the two heights add up to the slot the layout was given.
    const Case cases[] = {
        {  0, "Fine",      {  27, 222,  82, 22 }, {  27, 244,  82,  78 }, 64, 18, true,  true,  false },
        { 12, "Glide",     { 118, 222,  82, 22 }, { 118, 244,  82,  78 }, 64, 18, true,  false, false },
        {  1, "Humanize",  { 209, 222,  82, 22 }, { 209, 244,  82,  78 }, 64, 18, true,  false, false },
        { 10, "Shape",     {  27, 328, 134, 22 }, {  27, 350, 134,  78 }, 74, 18, true,  false, true  },
        { 11, "Saturate",  { 167, 328,  99, 22 }, { 167, 350,  99,  78 }, 64, 18, true,  false, false },
        {  2, "Threshold", {  33, 479, 100, 22 }, {  33, 501, 100, 112 }, 84, 22, false, false, false },
        {  3, "Sustain",   { 144, 479, 100, 22 }, { 144, 501, 100, 112 }, 84, 22, false, false, false },
        {  4, "Release",   { 255, 479, 100, 22 }, { 255, 501, 100, 112 }, 84, 22, false, false, false },
        {  6, "Amount",    { 403, 479,  98, 22 }, { 403, 501,  98, 112 }, 84, 22, false, false, false },
        {  7, "Frequency", { 512, 479,  98, 22 }, { 512, 501,  98, 112 }, 84, 22, false, false, false },
        {  5, "Original",  { 650, 479, 100, 22 }, { 650, 501, 100, 112 }, 84, 22, false, false, false },
        {  8, "Sub",       { 781, 479, 100, 22 }, { 781, 501, 100, 112 }, 84, 22, false, false, false },
        {  9, "Output",    { 912, 479, 100, 22 }, { 912, 501, 100, 112 }, 84, 22, false, false, false },
    };

    RasterRig rig;

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.caption);
        // The cast to size_t matches the index type of controls.
        const auto& control = rig.raster->controls[(size_t) tc.kind];
        const auto& knob = control.slider;

        EXPECT_EQ (control.label.getBounds(), tc.captionBounds);
        EXPECT_EQ (knob.getBounds(), tc.knobBounds);
        EXPECT_EQ (control.label.getText(), tc.caption);
        // The label carries the text and the slider carries the same string as its name, while the
        // label's own name stays empty.
        EXPECT_EQ (control.label.getName(), juce::String());
        EXPECT_EQ (knob.getName(), tc.caption);
        EXPECT_FLOAT_EQ (control.label.getFont().getHeight(), tc.compact ? 12.0f : 14.0f);
        EXPECT_EQ (control.label.getJustificationType(), juce::Justification (juce::Justification::centred));

        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob.isTextBoxEditable());
        EXPECT_EQ (knob.getTextBoxWidth(), tc.textBoxWidth);
        EXPECT_EQ (knob.getTextBoxHeight(), tc.textBoxHeight);

        const auto& properties = knob.getProperties();
        // ASSERT stops this case if the property is missing: reading a missing key gives a void
        // value that casts to false and could pass for a non-compact knob.
        ASSERT_TRUE (properties.contains ("compactControl"));
        EXPECT_EQ ((bool) properties["compactControl"], tc.compact);
        // Presence is checked, not just the value: these flags must be absent from knobs that do
        // not use them.
        EXPECT_EQ (properties.contains ("centreOriginTrack"), tc.centreOriginTrack);
        EXPECT_EQ (properties.contains ("shapeSymbols"), tc.shapeSymbols);
        // Only the sub frequency knob may hide its value track, as a later test checks.
        EXPECT_FALSE (properties.contains ("hideValueTrack"));
        if (tc.centreOriginTrack) EXPECT_TRUE ((bool) properties["centreOriginTrack"]);
        if (tc.shapeSymbols) EXPECT_TRUE ((bool) properties["shapeSymbols"]);

        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        // Every knob, compact or not, shares the same rotary arc and stops at its ends instead of
        // wrapping round.
        EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, 3.8327432f);
        EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, 8.7336273f);
        EXPECT_TRUE (knob.getRotaryParameters().stopAtEnd);
        // Compared by address: each knob must draw with the component's own look-and-feel object.
        EXPECT_EQ (&knob.getLookAndFeel(), &rig.raster->customLookAndFeel);
    }
}

// Bounds of every child that is not a knob or its caption, at design size, and that each one is
// shown.
TEST (RasterComponent, OtherChildrenSitAtTheirDesignBounds)
{
    RasterRig rig;
    auto& r = *rig.raster;

    // The display's bounds are read from the processor's visualizer, which the component places
    // though it does not own it.
    struct Case { const char* name; juce::Component* component; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { "tooltips",       &r.tooltipsButton,     { 991,  27,  36,  26 } },
        { "midi",           &r.midiButton,         { 254,  81,  36,  26 } },
        { "waveform",       &r.waveformButton,     { 949,  81,  36,  26 } },
        { "spectrum",       &r.spectrumButton,     { 991,  81,  36,  26 } },
        { "sub frequency",  &r.subFrequencySlider, {  35, 111, 112,  96 } },
        { "note name",      &r.noteNameLabel,      { 155, 119, 121,  47 } },
        { "note frequency", &r.noteFrequencyLabel, { 150, 171, 131,  27 } },
        { "display",        &rig.visualizer(),     { 327, 113, 700, 306 } },
        { "invert",         &r.invertButton,       { 785, 623,  92,  24 } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        EXPECT_EQ (tc.component->getBounds(), tc.bounds);
        // A child laid out but never made visible would pass the bounds check, hence the second
        // check.
        EXPECT_TRUE (tc.component->isVisible());
    }
}

// layoutControl gives the caption the top of the slot, at most 22 rows, and the knob the rest.
// With a slot 15 tall the caption takes all 15 and the knob starts at y 35 with no height; with 60
// the caption gets 22 and the knob starts at 20 + 22 = 42 with 60 − 22 = 38 rows.
TEST (RasterComponent, CaptionTakesAtMostTwentyTwoRows)
{
    RasterRig rig;
    auto& control = rig.raster->controls[0];

    rig.raster->layoutControl (0, { 10, 20, 50, 15 });
    EXPECT_EQ (control.label.getBounds(), juce::Rectangle<int> (10, 20, 50, 15));
    EXPECT_EQ (control.slider.getBounds(), juce::Rectangle<int> (10, 35, 50, 0));

    rig.raster->layoutControl (0, { 10, 20, 50, 60 });
    EXPECT_EQ (control.label.getBounds(), juce::Rectangle<int> (10, 20, 50, 22));
    EXPECT_EQ (control.slider.getBounds(), juce::Rectangle<int> (10, 42, 50, 38));
}

// Setup of the component itself, the sub frequency knob, the note readouts and the four text
// buttons.
TEST (RasterComponent, ReadoutsSubFrequencyKnobAndButtonsAreSetUp)
{
    RasterRig rig;
    auto& r = *rig.raster;

    // An opaque component promises to fill every pixel, which the background painting below does.
    EXPECT_TRUE (r.isOpaque());
    EXPECT_EQ (&r.getLookAndFeel(), &r.customLookAndFeel);

    const auto& knob = r.subFrequencySlider;
    EXPECT_EQ (knob.getName(), "Sub Frequency");
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, 3.8327432f);
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, 8.7336273f);
    // The one knob that hides its value track and carries no compactControl property.
    EXPECT_TRUE ((bool) knob.getProperties()["hideValueTrack"]);
    EXPECT_FALSE (knob.getProperties().contains ("compactControl"));
    // Whole steps from 39 to 50; the readout tests below show 39 reads as D#1, 45 as A1 and 50 as
    // D2.
    EXPECT_DOUBLE_EQ (knob.getMinimum(), 39.0);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 50.0);
    EXPECT_DOUBLE_EQ (knob.getInterval(), 1.0);

    // The note name is the large readout; the frequency under it uses the smaller 18-unit font.
    EXPECT_FLOAT_EQ (r.noteNameLabel.getFont().getHeight(), 34.0f);
    EXPECT_EQ (r.noteNameLabel.findColour (juce::Label::textColourId), juce::Colour (0xff71d9e9));
    EXPECT_EQ (r.noteNameLabel.findColour (juce::Label::backgroundColourId), juce::Colour (0xff0b161d));
    EXPECT_EQ (r.noteNameLabel.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FLOAT_EQ (r.noteFrequencyLabel.getFont().getHeight(), 18.0f);
    EXPECT_EQ (r.noteFrequencyLabel.getJustificationType(), juce::Justification (juce::Justification::centred));

    // "Ø Invert", U+00D8 in UTF-8.
    EXPECT_EQ (r.invertButton.getButtonText().toStdString(), "\xc3\x98 Invert");

    // All four text buttons are DisplayModeButton, each with its own mode number.
    struct Button { juce::Button* button; const char* text; int mode; };
    const Button buttons[] = { { &r.midiButton, "MIDI", 3 }, { &r.waveformButton, "Waveform", 0 },
                               { &r.spectrumButton, "Spectrum", 1 }, { &r.tooltipsButton, "Tooltips", 2 } };
    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.text);
        EXPECT_EQ (b.button->getButtonText(), b.text);
        EXPECT_EQ (dynamic_cast<DisplayModeButton*> (b.button)->mode, b.mode);
    }

    // Only Waveform and Spectrum share a radio group, so turning one on turns the other off; group
    // 0 means no group in JUCE, so MIDI and Tooltips toggle by themselves.
    EXPECT_EQ (r.waveformButton.getRadioGroupId(), 420);
    EXPECT_EQ (r.spectrumButton.getRadioGroupId(), 420);
    EXPECT_EQ (r.midiButton.getRadioGroupId(), 0);
    EXPECT_EQ (r.tooltipsButton.getRadioGroupId(), 0);
}

// Child order decides paint order and which child a mouse hits first, so the component must add
// its children in this exact sequence.
TEST (RasterComponent, ChildrenStackInConstructionOrder)
{
    RasterRig rig;
    const auto expected = expectedChildOrder (rig);

    // ASSERT, because the loop indexes the component's children by the expected list's length.
    ASSERT_EQ (rig.raster->getNumChildComponents(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (rig.raster->getChildComponent ((int) i), expected[i]) << "child " << i;

    // Switching help on adds the HoverHelp after all the others, so it lies on top of every child.
    rig.raster->setTooltipsEnabled (true);
    EXPECT_EQ (rig.raster->getNumChildComponents(), (int) expected.size() + 1);
    EXPECT_NE (dynamic_cast<HoverHelp*> (rig.raster->getChildComponent ((int) expected.size())), nullptr)
        << "the hover help lies on top";
}

// The binding works both ways: parameter writes move the controls, and control changes write the
// parameters.
TEST (RasterComponent, ControlsFollowTheirParameters)
{
    RasterRig rig;
    auto& r = *rig.raster;

    // Values are in each parameter's own units: 1000 ms of Sustain, step 41 of the sub frequency,
    // and 1 for the two switches.
    rig.setParameter ("sustain", 1000.0f);
    rig.setParameter ("frequency", 41.0f);
    rig.setParameter ("midiFollow", 1.0f);
    rig.setParameter ("polarity", 1.0f);
    EXPECT_DOUBLE_EQ (r.controls[3].slider.getValue(), 1000.0);
    EXPECT_DOUBLE_EQ (r.subFrequencySlider.getValue(), 41.0);
    EXPECT_TRUE (r.midiButton.getToggleState());
    EXPECT_TRUE (r.invertButton.getToggleState());

    // sendNotificationSync runs the slider's listeners, and so the parameter write, before
    // setValue returns; an asynchronous notification would wait for a message loop these tests
    // never run.
    r.controls[8].slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.raw ("level"), 0.5f);
    // MIDI was switched on above, so one click turns it off and the button's attachment writes 0.
    click (r.midiButton);
    EXPECT_FLOAT_EQ (rig.raw ("midiFollow"), 0.0f);
}

// Each knob's double-click return value is its parameter's default, and both a double-click and an
// alt-click with the left button restore it and write it through to the parameter.
TEST (RasterComponent, DoubleClickAndAltClickReturnEachKnobToItsDefault)
{
    // off is any value away from the default; expected is the default, both in the parameter's own
    // units.
    struct Case { int kind; const char* parameterId; double off; double expected; };
    const Case cases[] = {
        {  0, "tune",            37.0,  0.0 },   // cents
        {  1, "humanize",        50.0,  0.0 },
        {  2, "threshold",        0.3,  0.82 },  // linear
        {  3, "sustain",       1000.0,  180.0 }, // ms
        {  4, "release",       1000.0,  150.0 }, // ms
        {  5, "dry",              0.5,  1.0 },   // linear
        {  6, "bassReduce",      30.0,  0.0 },   // dB
        {  7, "bassFrequency",  200.0,  90.0 },  // Hz
        {  8, "level",            0.5,  0.1 },   // linear
        {  9, "output",          -6.0,  0.0 },   // dB
        { 10, "shape",            0.1,  0.0 },
        { 11, "drive",            6.0,  0.0 },   // dB
        { 12, "glide",          500.0,  0.0 },   // ms
    };

    // Alt together with the left button, as a real alt-click would report.
    RasterRig rig;
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.kind);
        auto& knob = rig.raster->controls[(size_t) tc.kind].slider;
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), tc.expected, 1.0e-6);

        knob.setValue (tc.off, juce::sendNotificationSync);
        // ASSERT: if off never reached the parameter, the reset checks below could pass without
        // any reset happening.
        ASSERT_NEAR (rig.raw (tc.parameterId), tc.off, 1.0e-6);
        knob.mouseDoubleClick (mouseEventOn (knob, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        EXPECT_NEAR (knob.getValue(), tc.expected, 1.0e-6);
        EXPECT_NEAR (rig.raw (tc.parameterId), tc.expected, 1.0e-6);

        knob.setValue (tc.off, juce::sendNotificationSync);
        // Alt-click resets on the press itself; no release or second click is needed.
        knob.mouseDown (mouseEventOn (knob, alt));
        EXPECT_NEAR (knob.getValue(), tc.expected, 1.0e-6);
        EXPECT_NEAR (rig.raw (tc.parameterId), tc.expected, 1.0e-6);
    }

    // The sub frequency knob is not in controls but has the same alt-click reset, to 45.
    auto& sub = rig.raster->subFrequencySlider;
    EXPECT_DOUBLE_EQ (sub.getDoubleClickReturnValue(), 45.0);
    sub.setValue (40.0, juce::sendNotificationSync);
    sub.mouseDown (mouseEventOn (sub, alt));
    EXPECT_DOUBLE_EQ (sub.getValue(), 45.0);
    EXPECT_FLOAT_EQ (rig.raw ("frequency"), 45.0f);
}

// The knob's mapping puts its default 45 exactly at mid travel, though 45 sits 6 steps above the
// minimum and 5 below the maximum; a linear mapping would put it at 6 / 11 ≈ 0.545. The ends still
// map to 39 and 50.
TEST (RasterComponent, SubFrequencyKnobHasA1AtTheMiddleOfItsTravel)
{
    RasterRig rig;
    auto& knob = rig.raster->subFrequencySlider;

    EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (0.5), 45.0);
    // Within 1e-12 rather than exact: the inverse mapping may round in the last bits.
    EXPECT_NEAR (knob.valueToProportionOfLength (45.0), 0.5, 1.0e-12);
    EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (0.0), 39.0);
    EXPECT_DOUBLE_EQ (knob.proportionOfLengthToValue (1.0), 50.0);
}

// The display mode is stored on the processor's visualizer, which outlives the editor; each new
// editor must light the button for the stored mode and no other.
TEST (RasterComponent, ReopeningRestoresTheDisplayMode)
{
    RasterRig rig;

    // click runs the button's handler at once, so the visualizer's mode has changed before the
    // next line.
    click (rig.raster->spectrumButton);
    EXPECT_EQ (rig.visualizer().displayMode, Visualizer::spectrum);

    // The visualizer survives the reopen; only the buttons are new.
    rig.reopen();
    EXPECT_TRUE (rig.raster->spectrumButton.getToggleState());
    EXPECT_FALSE (rig.raster->waveformButton.getToggleState());

    click (rig.raster->waveformButton);
    EXPECT_EQ (rig.visualizer().displayMode, Visualizer::waveform);

    rig.reopen();
    EXPECT_TRUE (rig.raster->waveformButton.getToggleState());
    EXPECT_FALSE (rig.raster->spectrumButton.getToggleState());

    // A click on the button already on keeps its mode.
    click (rig.raster->waveformButton);
    EXPECT_EQ (rig.visualizer().displayMode, Visualizer::waveform);
    EXPECT_TRUE (rig.raster->waveformButton.getToggleState());
}

// The tooltips choice is kept on the processor, so reopening the same instance brings help back,
// while a new processor starts with it off.
TEST (RasterComponent, ReopeningRestoresTheHoverHelpButANewInstanceStartsWithout)
{
    {
        RasterRig rig;
        // Help starts off, with no bubble created.
        EXPECT_FALSE (rig.processor.tooltipsEnabled);
        EXPECT_EQ (rig.raster->hoverHelp, nullptr);

        click (rig.raster->tooltipsButton);
        EXPECT_TRUE (rig.processor.tooltipsEnabled);
        EXPECT_NE (rig.raster->hoverHelp, nullptr);

        // The new editor must rebuild the bubble from the processor's flag, not from a button
        // state that was destroyed with the old one.
        rig.reopen();
        EXPECT_TRUE (rig.raster->tooltipsButton.getToggleState());
        EXPECT_NE (rig.raster->hoverHelp, nullptr);
        // The restored help also sets the text on the visualizer, which lives outside the
        // component.
        EXPECT_FALSE (rig.processor.visualizer.getTooltip().isEmpty());

        click (rig.raster->tooltipsButton);
        EXPECT_FALSE (rig.processor.tooltipsEnabled);
        EXPECT_EQ (rig.raster->hoverHelp, nullptr);
    }

    // Built after the first rig is gone; a separate processor whose flag was never set.
    RasterRig fresh;
    EXPECT_FALSE (fresh.raster->tooltipsButton.getToggleState());
    EXPECT_EQ (fresh.raster->hoverHelp, nullptr);
}

// Every help-bearing child has its text only while help is on, and each knob shares its text with
// its caption. The table also pins the wording, so any edit to a help text must be made here too.
TEST (RasterComponent, HelpTextsWhenOnAndNoneWhenOff)
{
    RasterRig rig;
    auto& r = *rig.raster;

    // Indexed by kind, the same index as controls, not by screen order.
    const char* const knobTexts[RasterComponent::numControls] = {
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
    // Shared by the sub frequency knob and both readouts beneath it.
    const char* const subFrequencyText = "Sub Frequency: choose the sub's musical note in semitone steps. Fine adjusts cents. Double-click resets to A1.";

    struct Case { juce::SettableTooltipClient* client; const char* text; };
    std::vector<Case> cases;

    for (int kind = 0; kind < RasterComponent::numControls; ++kind)
    {
        cases.push_back ({ &r.controls[(size_t) kind].slider, knobTexts[kind] });
        cases.push_back ({ &r.controls[(size_t) kind].label, knobTexts[kind] });
    }

    cases.push_back ({ &r.subFrequencySlider, subFrequencyText });
    cases.push_back ({ &r.noteNameLabel, subFrequencyText });
    cases.push_back ({ &r.noteFrequencyLabel, subFrequencyText });
    cases.push_back ({ &r.midiButton, "MIDI Follow: the last Note On sets the sub pitch, folded into D#1-D2 regardless of octave. The kick still triggers the envelope. Note Off for the latest note/channel stops the sub with a 10 ms fade. The last pitch stays latched for the next kick. Switch off to return to manual tuning." });
    cases.push_back ({ &r.invertButton, "Invert: reverse the generated sub's polarity. Compare both settings to find the fuller combination with the original kick." });
    cases.push_back ({ &r.waveformButton, "Waveform: show each detected input hit from the left edge, even below the sub threshold. Cyan is input; violet is the generated sub." });
    cases.push_back ({ &r.spectrumButton, "Spectrum: compare the original signal after Bass Reduction (cyan, before Original and Output gain) and generated sub (violet) by frequency. Low frequencies are on the left; the vertical scale shows dBFS." });
    cases.push_back ({ &rig.visualizer(), "Cyan shows the original input in Waveform mode and the original after Bass Reduction in Spectrum mode. Violet shows the generated sub. Drag the threshold handle or dashed line to set Threshold. The trigger always measures the unfiltered input peak, not individual spectrum bands." });
    cases.push_back ({ &r.tooltipsButton, "Tooltips are on. Hover over a control to learn what it does. Click here to turn explanations off." });

    // Off from the start: even the icon buttons' construction texts are gone.
    for (const auto& tc : cases)
        EXPECT_TRUE (tc.client->getTooltip().isEmpty()) << tc.text;
    // The tooltips button's name describes what a click would do, so it flips with the state.
    EXPECT_EQ (r.tooltipsButton.getName(), "Enable tooltips");
    EXPECT_FALSE (r.tooltipsButton.getToggleState());
    EXPECT_EQ (countHoverHelps (r), 0);

    // Switches help on directly rather than by clicking the button; the button's toggle state must
    // follow anyway.
    r.setTooltipsEnabled (true);
    for (const auto& tc : cases)
        EXPECT_EQ (tc.client->getTooltip().toStdString(), tc.text);
    EXPECT_EQ (r.tooltipsButton.getName(), "Disable tooltips");
    EXPECT_TRUE (r.tooltipsButton.getToggleState());
    EXPECT_TRUE (rig.processor.tooltipsEnabled);
    EXPECT_EQ (countHoverHelps (r), 1);

    // Switching on a second time must not stack another bubble: the same pointer and a single
    // HoverHelp child remain.
    auto* bubble = r.hoverHelp.get();
    r.setTooltipsEnabled (true);
    EXPECT_EQ (r.hoverHelp.get(), bubble) << "switching on again keeps the one bubble";
    EXPECT_EQ (countHoverHelps (r), 1);

    // Off clears every text, resets hoverHelp to null and removes the bubble from the children.
    r.setTooltipsEnabled (false);
    for (const auto& tc : cases)
        EXPECT_TRUE (tc.client->getTooltip().isEmpty()) << tc.text;
    EXPECT_EQ (r.tooltipsButton.getName(), "Enable tooltips");
    EXPECT_FALSE (rig.processor.tooltipsEnabled);
    EXPECT_EQ (r.hoverHelp, nullptr);
    EXPECT_EQ (countHoverHelps (r), 0);
}

// While it exists the editor holds the processor's shared pieces: editorOpen, the visualizer as
// its child and the visualizer's three drag callbacks. Destroying it must hand back every one of
// them.
TEST (RasterComponent, OpenWhileItExistsAndLeavesTheDisplayCleanWhenClosed)
{
    RasterRig rig;
    auto& visualizer = rig.visualizer();

    // editorOpen is read with load(), as an atomic the audio side can also read.
    EXPECT_TRUE (rig.processor.editorOpen.load());
    EXPECT_EQ (visualizer.getParentComponent(), rig.raster.get());
    // The callbacks must be set, since the threshold drag test below calls them directly.
    EXPECT_TRUE (visualizer.onDragStart != nullptr);
    EXPECT_TRUE (visualizer.onDragEnd != nullptr);
    EXPECT_TRUE (visualizer.onThresholdChanged != nullptr);

    // Help is on before closing, so the empty tooltip afterwards shows that closing cleared it,
    // not that it was never set.
    rig.raster->setTooltipsEnabled (true);
    rig.close();

    EXPECT_FALSE (rig.processor.editorOpen.load());
    EXPECT_EQ (visualizer.getParentComponent(), nullptr);
    EXPECT_TRUE (visualizer.onDragStart == nullptr);
    EXPECT_TRUE (visualizer.onDragEnd == nullptr);
    EXPECT_TRUE (visualizer.onThresholdChanged == nullptr);
    EXPECT_TRUE (visualizer.getTooltip().isEmpty());
    EXPECT_TRUE (rig.processor.tooltipsEnabled) << "the choice stays with the instance";
}

// Two editors on one processor must produce the same texture pixel for pixel, so it depends on
// nothing that differs between instances. Each row also holds a single faint, unbroken horizontal
// run.
TEST (RasterComponent, EveryEditorDrawsTheSameScanLineTexture)
{
    DravoneAudioProcessor processor;
    // The component is a temporary destroyed at the end of the statement; createCopy gives pixels
    // of our own that outlive it.
    const auto first = std::make_unique<RasterComponent> (processor)->rasterTexture.createCopy();
    const auto second = std::make_unique<RasterComponent> (processor)->rasterTexture.createCopy();

    // The loops below index up to 1060 by 666, so size and validity are asserted first.
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getFormat(), juce::Image::ARGB);
    ASSERT_EQ (first.getWidth(), 1060);
    ASSERT_EQ (first.getHeight(), 666);

    for (int y = 0; y < 666; ++y)
    {
        SCOPED_TRACE (y);
        // start and end stay -1 until the first inked pixel of the row.
        int start = -1, end = -1;

        for (int x = 0; x < 1060; ++x)
        {
            const auto pixel = first.getPixelAt (x, y);
            ASSERT_EQ (pixel.getARGB(), second.getPixelAt (x, y).getARGB()) << "x " << x;

            // Fully transparent pixels lie outside the line and are skipped.
            if (pixel.getAlpha() == 0)
                continue;

            // end equals x only when the pixel before was inked. If a row had ink from 5 to 999, a
            // gap at 1000 and ink again at 1001, then at x 1001 end is 1000, and the check fails.
            ASSERT_TRUE (end < 0 || end == x) << "one unbroken run per row, x " << x;
            // No pixel, even at the ends, may exceed alpha 7.
            ASSERT_LE (pixel.getAlpha(), 7);
            if (start < 0)
                start = x;
            end = x + 1;
        }

        // One line per row, starting 0 to 59 and ending 960 to 1060 pixels
        // from the left; inside it the alpha is 2 to 7 (its ends may be
        // partly covered).
        ASSERT_GE (start, 0);
        EXPECT_LE (start, 59);
        EXPECT_GE (end, 960);
        EXPECT_LE (end, 1060);

        // The midpoint of the run lies well inside the line, away from its partly covered ends.
        const auto inner = first.getPixelAt ((start + end) / 2, y);
        EXPECT_GE (inner.getAlpha(), 2);
        EXPECT_LE (inner.getAlpha(), 7);
        EXPECT_EQ (inner.getRed(), 255);
    }
}

// The readouts are right from construction, before any timer tick. MIDI Follow shows the followed
// note and disables the dial only while a note is held; otherwise the dial's own note shows and
// the dial stays enabled.
TEST (RasterComponent, ReadoutsShowTheSoundingNoteFromTheFirstPaint)
{
    struct Case
    {
        const char* name;
        bool midiFollow;
        int followedNote;
        float frequency, tune;
        const char* noteName;
        const char* noteFrequency;
        bool knobEnabled;
    };

    // The note name ignores Fine while the frequency does not. A1 at +50 cents gives 55 ×
    // 2^(50/1200) ≈ 56.61 Hz; D#1 tuned down a semitone still reads D#1 but shows 36.71 Hz, the
    // pitch a semitone below.
    const Case cases[] = {
        { "A1",                          false, -1, 45.0f,    0.0f, "A1",  "55.00 Hz", true },
        { "A1 tuned up 50 cents",        false, -1, 45.0f,   50.0f, "A1",  "56.61 Hz", true },
        { "D#1 tuned down a semitone",   false, -1, 39.0f, -100.0f, "D#1", "36.71 Hz", true },
        { "D2 tuned up a semitone",      false, -1, 50.0f,  100.0f, "D2",  "77.79 Hz", true },
        { "following a MIDI note",       true,  45, 40.0f,    0.0f, "A1",  "55.00 Hz", false },
        { "MIDI Follow, no note yet",    true,  -1, 40.0f,    0.0f, "E1",  "41.20 Hz", true },
        { "MIDI Follow off, note held",  false, 45, 40.0f,    0.0f, "E1",  "41.20 Hz", true },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        // A fresh processor for each case, so no state carries over from the case before.
        DravoneAudioProcessor processor;
        const auto set = [&processor] (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        set ("midiFollow", tc.midiFollow ? 1.0f : 0.0f);
        set ("frequency", tc.frequency);
        set ("tune", tc.tune);
        // -1 means no note is followed; a held note changes the readout only while midiFollow is
        // on, as the last two cases show.
        processor.subGenerator.followedNote.store (tc.followedNote);

        // No timer has run yet: the constructor's own tick filled them.
        RasterComponent raster (processor);
        EXPECT_EQ (raster.noteNameLabel.getText(), tc.noteName);
        EXPECT_EQ (raster.noteFrequencyLabel.getText(), tc.noteFrequency);
        EXPECT_EQ (raster.subFrequencySlider.isEnabled(), tc.knobEnabled);
        EXPECT_DOUBLE_EQ (raster.subFrequencySlider.getValue(), tc.frequency) << "the dial keeps the parameter";
    }
}

// Each tick rereads MIDI Follow and the followed note: with note 48 held the dial is disabled and
// reads C2; with Follow off it is enabled again and shows its own 40, E1.
TEST (RasterComponent, TickFollowsMidiAsItComesAndGoes)
{
    RasterRig rig;
    rig.setParameter ("midiFollow", 1.0f);
    rig.setParameter ("frequency", 40.0f);

    rig.processor.subGenerator.followedNote.store (48);
    // timerCallback is called directly in place of the timer tick, which never fires without a
    // message loop.
    rig.raster->timerCallback();
    EXPECT_FALSE (rig.raster->subFrequencySlider.isEnabled());
    EXPECT_EQ (rig.raster->noteNameLabel.getText(), "C2");

    rig.setParameter ("midiFollow", 0.0f);
    rig.raster->timerCallback();
    EXPECT_TRUE (rig.raster->subFrequencySlider.isEnabled());
    EXPECT_EQ (rig.raster->noteNameLabel.getText(), "E1");
}

// The tick processes the analyser's spectrum only while the display shows the spectrum.
TEST (RasterComponent, TickAnalysesOnlyInTheSpectrumView)
{
    for (const int mode : { Visualizer::waveform, Visualizer::spectrum })
    {
        SCOPED_TRACE (mode);
        // A new rig for each mode, so the analyser's counts start over.
        RasterRig rig;
        auto& analyser = rig.visualizer().analyser;
        rig.visualizer().displayMode = mode;
        analyser.reset (48000.0);

        for (int i = 0; i < SpectrumAnalyser::fftSize; ++i)
            analyser.pushSample (0.5f, 0.5f, 0.25f);

        rig.raster->timerCallback();
        // In spectrum mode the tick must catch lastProcessedCount up to publishedCount; in
        // waveform mode it must leave it at 0.
        EXPECT_EQ (analyser.lastProcessedCount, mode == Visualizer::spectrum ? analyser.publishedCount.load() : 0u);
    }
}

// A threshold drag on the display is one host gesture around its changes, and each change is
// written snapped: 0.4537 arrives as 0.45 and 0.3012 as 0.30, as the values below show.
TEST (RasterComponent, ThresholdDragIsOneHostGestureOnTheSnappedValue)
{
    // Listens as a host would and counts only events for the threshold's index, ignoring any other
    // parameter's notifications.
    struct HostLog : juce::AudioProcessorListener
    {
        int parameterIndex = -1;
        int gestureBegins = 0, gestureEnds = 0, changes = 0;
        std::vector<float> values;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (index == parameterIndex) { ++changes; values.push_back (value); }
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            if (index == parameterIndex) ++gestureBegins;
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            if (index == parameterIndex) ++gestureEnds;
        }
    };

    RasterRig rig;
    // The parameter's index, used by the log to filter, and its convertTo0to1 to build the
    // expected normalised values.
    auto* threshold = rig.processor.parameters.getParameter ("threshold");
    HostLog host;
    host.parameterIndex = threshold->getParameterIndex();
    // Removed again before the checks, so the processor never calls back into a listener that has
    // left scope.
    rig.processor.addListener (&host);

    auto& visualizer = rig.visualizer();
    visualizer.onDragStart();
    // The visualizer's own copy is left at the unsnapped drag value, so the last check can see the
    // tick replace it with the parameter's value.
    visualizer.threshold = 0.4537f;
    visualizer.onThresholdChanged (0.4537f);
    visualizer.onThresholdChanged (0.3012f);
    visualizer.onDragEnd();

    rig.processor.removeListener (&host);

    // One begin and one end for the whole drag, not one pair per change.
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    ASSERT_EQ (host.changes, 2);
    EXPECT_FLOAT_EQ (host.values[0], threshold->convertTo0to1 (0.45f));
    EXPECT_FLOAT_EQ (host.values[1], threshold->convertTo0to1 (0.30f));
    EXPECT_FLOAT_EQ (rig.raw ("threshold"), 0.30f);
    EXPECT_NEAR (rig.raster->controls[2].slider.getValue(), 0.30, 1.0e-6) << "the Threshold knob follows";

    // The next tick shows the parameter, not the dragged copy.
    rig.raster->timerCallback();
    EXPECT_FLOAT_EQ (visualizer.threshold, 0.30f);
}

namespace
{
    // Calls paint alone into a transparent image at design size: only the background is drawn,
    // without the children.
    juce::Image renderBackground (RasterComponent& raster)
    {
        juce::Image image (juce::Image::ARGB, RasterComponent::designWidth, RasterComponent::designHeight, true);
        juce::Graphics g (image);
        raster.paint (g);
        return image;
    }

}

// Exact colours of the ground, border and panel gradients, with the texture removed so that no
// faint scan line shifts a probe.
TEST (RasterComponentPainting, GroundBorderAndPanelGradients)
{
    RasterRig rig;

    {
        juce::Image whole (juce::Image::ARGB, RasterComponent::designWidth, RasterComponent::designHeight, true);
        juce::Graphics g (whole);
        // paintEntireComponent draws the children too; the PNG is kept as an artefact to look at,
        // and nothing is asserted on it.
        rig.raster->paintEntireComponent (g, false);
        ImageProbe::saveArtefact (whole, "raster-scale-1.png");
    }

    // Without the texture every probe has an exact colour.
    rig.raster->rasterTexture = {};
    const auto image = renderBackground (*rig.raster);

    const juce::Colour ground (0xff080e13), border (0xff334955);
    // Probes in the corners and the left margin, clear of every panel.
    EXPECT_EQ (image.getPixelAt (2, 2), ground);
    EXPECT_EQ (image.getPixelAt (1057, 663), ground);
    EXPECT_EQ (image.getPixelAt (10, 300), ground);

    // The border is 2 wide, centred on the edge 5 units in.
    for (const auto& [x, y] : { std::pair { 4, 333 }, { 5, 333 }, { 1054, 333 }, { 1055, 333 }, { 530, 4 }, { 530, 661 } })
        EXPECT_EQ (image.getPixelAt (x, y), border) << x << ", " << y;
    // 3 and 6 lie just outside the band from 4 to 5, pinning its width to 2.
    EXPECT_EQ (image.getPixelAt (3, 333), ground);
    EXPECT_EQ (image.getPixelAt (6, 333), ground);

    // Each panel runs from 0xff34414b at its top-left corner to 0xff10191f at
    // its bottom-right one, along its diagonal.
    struct Panel { const char* title; juce::Rectangle<float> area; };
    // Each panel's area in design units, with its title as the failure trace.
    const Panel panels[] = {
        { "header",          {  14.0f,  14.0f, 1032.0f,  53.0f } },
        { "TUNING",          {  14.0f,  75.0f,  291.0f, 360.0f } },
        { "INPUT / TRIGGER", { 313.0f,  75.0f,  733.0f, 360.0f } },
        { "ENVELOPE",        {  14.0f, 443.0f,  359.0f, 210.0f } },
        { "BASS REDUCTION",  { 381.0f, 443.0f,  244.0f, 210.0f } },
        { "MIX",             { 633.0f, 443.0f,  413.0f, 210.0f } },
    };

    // A gradient from (0, 0) to (1, 1), read as a fraction along that diagonal; expectedAt turns a
    // pixel into that fraction.
    const juce::ColourGradient unit (juce::Colour (0xff34414b), 0.0f, 0.0f, juce::Colour (0xff10191f), 1.0f, 1.0f, false);

    for (const auto& panel : panels)
    {
        SCOPED_TRACE (panel.title);
        const auto a = panel.area;
        const auto expectedAt = [&] (int x, int y)
        {
            const juce::Point<float> d (a.getWidth(), a.getHeight());
            const juce::Point<float> p ((float) x + 0.5f - a.getX(), (float) y + 0.5f - a.getY());
            // The pixel centre projected onto the panel's diagonal and divided by its squared
            // length: 0 at the top-left, 1 at the bottom-right. For the header, 1032 by 53, a
            // pixel centre 4.5 in from each edge gives (4.5 × 1032 + 4.5 × 53) / (1032² + 53²) ≈
            // 0.0046.
            return unit.getColourAtPosition ((double) ((p.x * d.x + p.y * d.y) / (d.x * d.x + d.y * d.y)));
        };

        // Probes 4 in from the top-left and 5 in from the bottom-right keep clear of the outline
        // on the panel's edge.
        const int left = (int) a.getX() + 4, top = (int) a.getY() + 4;
        const int right = (int) a.getRight() - 5, bottom = (int) a.getBottom() - 5;

        EXPECT_LE (ImageProbe::maxChannelDifference (image.getPixelAt (left, top), expectedAt (left, top)), 3);
        EXPECT_LE (ImageProbe::maxChannelDifference (image.getPixelAt (right, bottom), expectedAt (right, bottom)), 3);

        // The outline, half a unit either side of the edge, lies over the fill.
        const int midY = (int) a.getCentreY();
        // Compared with the fill one pixel further in, so the outline must come out brighter than
        // the gradient alone would be there.
        EXPECT_GT (image.getPixelAt ((int) a.getX(), midY).getBrightness(), expectedAt ((int) a.getX() + 1, midY).getBrightness());
    }
}

// The texture is drawn over the panels with its own per-pixel alpha: where it is transparent the
// render is unchanged, and elsewhere it equals the textureless render overlaid with the texture
// pixel, within 1 per channel.
TEST (RasterComponentPainting, TextureLiesOverThePanelsWithItsOwnAlpha)
{
    RasterRig rig;
    const auto texture = rig.raster->rasterTexture.createCopy();
    // Rendered twice, with and without the texture, so the two differ only by the overlay.
    const auto with = renderBackground (*rig.raster);
    rig.raster->rasterTexture = {};
    const auto without = renderBackground (*rig.raster);

    int probed = 0;

    // Three columns through the upper panels, rows 90 to 419.
    for (const int x : { 10, 200, 700 })
    {
        for (int y = 90; y < 420; ++y)
        {
            const auto line = texture.getPixelAt (x, y);
            const auto below = without.getPixelAt (x, y);

            if (line.getAlpha() == 0)
            {
                // Transparent texture pixels must leave the render exactly as it was.
                EXPECT_EQ (with.getPixelAt (x, y), below) << x << ", " << y;
                continue;
            }

            ++probed;
            EXPECT_LE (ImageProbe::maxChannelDifference (with.getPixelAt (x, y), below.overlaidWith (line)), 1) << x << ", " << y;
        }
    }

    // More than 500 inked pixels were checked, so the test cannot pass on transparent pixels
    // alone.
    EXPECT_GT (probed, 500);
}

TEST (RasterComponentPainting, LogoKeepsItsProportionsAndTheWordmarkFillsItsBox)
{
    RasterRig rig;
    // The texture stays on here; the counts allow for its faint lines.
    const auto image = renderBackground (*rig.raster);
    const juce::Colour text (0xffd6e4ec);

    const auto count = [&image] (juce::Rectangle<int> area, auto&& isMarked)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isMarked (image.getPixelAt (x, y)))
                    ++n;
        return n;
    };

    // The 800 x 158 logo is scaled to 162.03 x 32 and centred in (43, 24,
    // 180, 32), so it starts at x 51.99: stretched, its letters would reach
    // into the columns left of that.
    const auto isLogo = [text] (juce::Colour c) { return ImageProbe::maxChannelDifference (c, text) <= 2; };
    // The scaled logo spans x 51.99 to 51.99 + 162.03 ≈ 214.02, so the box from 52 holds its
    // letters, while nine columns on either side, 43 to 51 and 214 to 222, must hold none.
    EXPECT_GT (count ({ 52, 24, 162, 32 }, isLogo), 500);
    EXPECT_EQ (count ({ 43, 20, 9, 40 }, isLogo), 0);
    EXPECT_EQ (count ({ 214, 20, 9, 40 }, isLogo), 0);

    // The wordmark's face is much lighter than the header panel around it.
    float panelBrightness = 0.0f;
    // The panel's brightest pixel in a strip just right of the wordmark sets the floor; wordmark
    // pixels must beat it by 0.1.
    for (int y = 29; y < 52; ++y)
        for (int x = 980; x < 986; ++x)
            panelBrightness = std::max (panelBrightness, image.getPixelAt (x, y).getPerceivedBrightness());

    const auto isWordmark = [panelBrightness] (juce::Colour c) { return c.getPerceivedBrightness() > panelBrightness + 0.1f; };
    // At least 300 such pixels inside the wordmark's box, and none in the strips just left and
    // right of it.
    EXPECT_GT (count ({ 869, 29, 106, 22 }, isWordmark), 300);
    EXPECT_EQ (count ({ 850, 20, 18, 40 }, isWordmark), 0);
    EXPECT_EQ (count ({ 976, 20, 10, 40 }, isWordmark), 0);
}

namespace
{
    // The window's pixels for the raster at a scale: enough to hold its
    // design size scaled, rounded up as JUCE rounds the clip.
    juce::Rectangle<int> windowPixels (float scale)
    {
        // At 1.25 the 1060 by 666 design becomes 1325 by 832.5, which rounds up to 1325 by 833,
        // the size of the whole-window case below.
        return juce::Rectangle<float> (0.0f, 0.0f, (float) RasterComponent::designWidth, (float) RasterComponent::designHeight)
                   .transformedBy (juce::AffineTransform::scale (scale))
                   .getSmallestIntegerContainer();
    }

    // The background drawn straight into the window at a scale, all of it at
    // once: what paint drew before it kept an image of its own.
    juce::Image straightBackground (RasterComponent& raster, juce::Image::PixelFormat format, float scale)
    {
        // The image covers the whole scaled window, so the reference has a pixel for every window
        // pixel a region can touch.
        const auto pixels = windowPixels (scale);
        juce::Image image (format, pixels.getWidth(), pixels.getHeight(), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // drawBackground on the scaled context is the reference that paint's kept image must
        // reproduce exactly.
        raster.drawBackground (g);
        return image;
    }

    // The count of differing pixels, the largest channel difference and the first position, for
    // the failure message.
    struct Mismatch
    {
        int pixels = 0;
        int largest = 0;
        juce::Point<int> first;
    };

    // Compares `image` within `area` with `reference` shifted by `offset`.
    Mismatch compare (const juce::Image& image, juce::Rectangle<int> area, const juce::Image& reference, juce::Point<int> offset)
    {
        // Zero pixels means a match; largest and first are read only when pixels is non-zero.
        Mismatch m;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const int d = ImageProbe::maxChannelDifference (image.getPixelAt (x, y), reference.getPixelAt (x + offset.x, y + offset.y));

                if (d == 0)
                    continue;

                // Post-increment: the first position is recorded only when the count was still 0.
                if (m.pixels++ == 0)
                    m.first = { x, y };

                m.largest = std::max (m.largest, d);
            }
        }

        return m;
    }

    const char* formatName (juce::Image::PixelFormat format) { return format == juce::Image::RGB ? "RGB" : "ARGB"; }
}

// paint keeps a background image of its own; at every scale and format it must match
// drawBackground to the pixel, including when the scale changes between paints and after the
// texture is removed.
TEST (RasterComponentPainting, BackgroundImageMatchesTheStraightDrawingAtEveryScale)
{
    RasterRig rig;

    // One raster through every scale in turn, so that each step also finds
    // the image of the step before it; back to the first at the end.
    for (const float scale : { 1.0f, 1.25f, 2.0f, 0.8f, 1.1f, 1.0f })
    {
        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            // The trace names both the scale and the format of a failing step.
            SCOPED_TRACE (juce::String (scale) + " " + formatName (format));
            const auto reference = straightBackground (*rig.raster, format, scale);

            // Same size as the reference, so compare covers every pixel of both.
            juce::Image background (format, reference.getWidth(), reference.getHeight(), true);
            {
                juce::Graphics g (background);
                g.addTransform (juce::AffineTransform::scale (scale));
                rig.raster->paint (g);
            }

            // A zero offset, since both images start at the window's corner.
            const auto m = compare (background, background.getBounds(), reference, {});
            EXPECT_EQ (m.pixels, 0) << "largest " << m.largest << " first at " << m.first.toString();
        }
    }

    // A texture taken away, or replaced, shows at the next paint.
    rig.raster->rasterTexture = {};

    // Both scales were painted with the texture above, so a paint that reused the old image would
    // now differ from the textureless reference.
    for (const float scale : { 1.0f, 1.25f })
    {
        SCOPED_TRACE (juce::String (scale) + " without texture");
        const auto reference = straightBackground (*rig.raster, juce::Image::ARGB, scale);
        juce::Image background (juce::Image::ARGB, reference.getWidth(), reference.getHeight(), true);
        juce::Graphics g (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        rig.raster->paint (g);

        EXPECT_EQ (compare (background, background.getBounds(), reference, {}).pixels, 0);
    }
}

TEST (RasterComponentPainting, PartialRepaintsMatchTheWholeWindow)
{
    // A window repaints a region into an image of the region's own size,
    // whose origin is the region's corner; the clip is the region, which
    // starts wherever the changed area does.
    struct Case
    {
        float scale;
        juce::Rectangle<int> region;
        const char* what;
    };

    // Each region is in window pixels at its scale. The display at design (327, 113, 700, 306)
    // becomes (408, 141, 876, 383) at 1.25: 327 × 1.25 = 408.75 floors to 408, and the right edge
    // 1027 × 1.25 = 1283.75 rounds up to 1284, giving 876.
    const Case cases[] = {
        { 1.0f,  { 327, 113, 700, 306 },  "display at 1.0" },
        { 1.25f, { 408, 141, 876, 383 },  "display at 1.25" },
        { 2.0f,  { 654, 226, 1400, 612 }, "display at 2.0" },
        { 1.25f, { 0, 0, 1325, 833 },     "whole window at 1.25" },
        { 1.25f, { 61, 17, 250, 121 },    "logo at 1.25" },
        { 2.0f,  { 1700, 40, 300, 90 },   "wordmark at 2.0" },
        { 1.1f,  { 3, 477, 1161, 255 },   "bottom panels at 1.1" },
    };

    RasterRig rig;

    for (const auto& tc : cases)
    {
        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            SCOPED_TRACE (juce::String (tc.what) + " " + formatName (format));
            const auto reference = straightBackground (*rig.raster, format, tc.scale);

            // A colour that the background never has: whatever keeps it was
            // left alone.
            const juce::Colour untouched (0xffff00ff);
            // Ten spare pixels on each side, so any drawing outside the clip lands on the
            // untouched colour.
            juce::Image image (format, tc.region.getWidth() + 20, tc.region.getHeight() + 20, false);
            image.clear (image.getBounds(), untouched);

            // The region moved to (10, 10), where it sits in this image.
            const auto clip = tc.region.withZeroOrigin() + juce::Point<int> (10, 10);
            {
                // The origin places the region's corner at (10, 10) in the image, as a window
                // drawing only that region would, and the clip keeps drawing inside it.
                juce::LowLevelGraphicsSoftwareRenderer context (image, -tc.region.getPosition() + juce::Point<int> (10, 10), { clip });
                juce::Graphics g (context);
                g.addTransform (juce::AffineTransform::scale (tc.scale));
                rig.raster->paint (g);
            }

            // The offset maps an image pixel back to the reference: image (10, 10) is the region's
            // corner in the window.
            const auto m = compare (image, clip, reference, tc.region.getPosition() - juce::Point<int> (10, 10));
            EXPECT_EQ (m.pixels, 0) << "largest " << m.largest << " first at " << m.first.toString();

            // Every pixel outside the clip must still hold the untouched colour.
            juce::RectangleList<int> outside (image.getBounds());
            outside.subtract (clip);

            for (const auto& r : outside)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    for (int x = r.getX(); x < r.getRight(); ++x)
                        ASSERT_EQ (image.getPixelAt (x, y), untouched) << x << ", " << y;
        }
    }
}

// Sustain and Release travel geometrically, so their midpoint is the geometric mean of the ends:
// √(50 × 3000) ≈ 387.298 and √(20 × 5000) ≈ 316.228. The parameter's normalised value, the one a
// host sees, stays linear over the same range.
TEST (RasterComponent, SustainAndReleaseTravelInRatiosWhileHostsKeepTheLinearRange)
{
    struct Case { int kind; const char* parameterId; double start, end, centre; };
    const Case cases[] = {
        { 3, "sustain", 50.0, 3000.0, 387.298 },
        { 4, "release", 20.0, 5000.0, 316.228 },
    };

    RasterRig rig;

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.parameterId);
        // kind 3 is Sustain and 4 is Release in controls.
        auto& knob = rig.raster->controls[(size_t) tc.kind].slider;
        EXPECT_DOUBLE_EQ (knob.getMinimum(), tc.start);
        EXPECT_DOUBLE_EQ (knob.getMaximum(), tc.end);
        EXPECT_NEAR (knob.proportionOfLengthToValue (0.5), tc.centre, 1.0e-3);

        // Set through the knob, so the write goes through the knob's own mapping to the parameter.
        knob.setValue (knob.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
        // The parameter keeps whole milliseconds, so half travel on Sustain stores 387.
        EXPECT_FLOAT_EQ (rig.raw (tc.parameterId), (float) std::round (tc.centre));

        // The host's normalised value is the parameter's own, linear one.
        auto* parameter = rig.processor.parameters.getParameter (tc.parameterId);
        // For Sustain that is (387 − 50) / (3000 − 50) ≈ 0.1142, not the 0.5 of the knob's travel.
        EXPECT_FLOAT_EQ (parameter->getValue(), (float) ((std::round (tc.centre) - tc.start) / (tc.end - tc.start)));
    }
}
