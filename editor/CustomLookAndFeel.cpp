/*
 * Draws the editor's custom controls on top of JUCE's V4 look. The constructor sets the palette
 * once. Knobs are drawn as a tick ring, dark track, value arc, shaded body and pointer, and
 * toggles as rounded buttons with a borderless slider value box. Each slider picks its variant
 * through boolean component properties read by readFlag. getSliderLayout and drawRotarySlider must
 * agree on the compact variant: the layout lifts the text box 10 px, and the drawing takes 4 px
 * off the knob's height to make room.
 */
#include "editor/CustomLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Component properties are set by the editor per knob; a missing one means
    // the plain variant.
    bool readFlag (const juce::Component& component, const juce::Identifier& name)
    {
        return (bool) component.getProperties().getWithDefault (name, false);
    }

    // These names must match the strings the editor stores on each slider; a mismatched name falls
    // back to the plain variant without any error.
    const juce::Identifier compactControlProperty { "compactControl" };
    const juce::Identifier centreOriginTrackProperty { "centreOriginTrack" };
    const juce::Identifier hideValueTrackProperty { "hideValueTrack" };
    const juce::Identifier shapeSymbolsProperty { "shapeSymbols" };

    // Angle 0 points straight up and angles grow clockwise because screen y grows downward. For
    // example, angle pi/2 gives (cx + radius, cy), the 3 o'clock point. This matches JUCE's rotary
    // angles and addCentredArc, so ticks, arcs and pointer line up.
    juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
    {
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }

    juce::Path centredArc (float cx, float cy, float radius, float fromAngle, float toAngle)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
        return arc;
    }

    void drawRadialLine (juce::Graphics& g, float cx, float cy, float angle,
                         float innerRadius, float outerRadius, float thickness)
    {
        const auto inner = pointOnCircle (cx, cy, innerRadius, angle);
        const auto outer = pointOnCircle (cx, cy, outerRadius, angle);
        g.drawLine (inner.x, inner.y, outer.x, outer.y, thickness);
    }

    // 29 ticks give 28 equal steps over the rotary span. With a long tick every 7th index, ticks
    // 0, 7, 14, 21 and 28 are long, which marks both ends, the quarters and the centre.
    constexpr int numTicks = 29;
    constexpr int longTickEvery = 7;
    // In radians. A value arc shorter than this is skipped, so a knob resting at its origin shows
    // only the dark track.
    constexpr float valueArcMinimumSpan = 0.0001f;

    const juce::Colour tickColour { 0xff6a7c88 };
    const juce::Colour trackColour { 0xff070d12 };
    const juce::Colour bodyTopColour { 0xff64717b };
    const juce::Colour bodyBottomColour { 0xff091017 };
    const juce::Colour rimColour { 0xff81909b };
    const juce::Colour innerDiscTopColour { 0xff374650 };
    const juce::Colour innerDiscBottomColour { 0xff111a22 };

    const juce::Colour toggleTopColour { 0xff24333e };
    const juce::Colour toggleTopHighlightedColour { 0xff31444f };
    const juce::Colour toggleBottomColour { 0xff0b141b };
    const juce::Colour toggleOffColour { 0xff9aacb7 };
}

CustomLookAndFeel::CustomLookAndFeel()
    : backgroundColour (0xff151e24), textColour (0xffd6e4ec), accentColour (0xff71d9e9)
{
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff202c35));
    setColour (juce::TooltipWindow::textColourId, textColour);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff526b79));
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::Slider::textBoxTextColourId, textColour);
    // Transparent fill and outline let slider values sit straight on the panel;
    // createSliderTextBox repeats this for the label's own colour IDs.
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0b1218));
    setColour (juce::TextEditor::textColourId, textColour);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff245769));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff0b161d));
    setColour (juce::ComboBox::textColourId, accentColour);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff455762));
    setColour (juce::ComboBox::arrowColourId, accentColour);
    setColour (juce::PopupMenu::backgroundColourId, backgroundColour);
    setColour (juce::PopupMenu::textColourId, textColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff2c5260));
    setColour (juce::PopupMenu::highlightedTextColourId, textColour);
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff23313a));
    setColour (juce::TextButton::textColourOffId, textColour);
    setColour (juce::ToggleButton::textColourId, textColour);
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

// The pressed flag is unused, so only hover changes the look, by lightening the gradient's top
// colour. The box is inset 1 px so the 1 px outline is not clipped, and it is clamped at zero for
// buttons under 2 px.
void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const juce::Rectangle<float> box (1.0f, 1.0f, std::max (width - 2.0f, 0.0f), std::max (height - 2.0f, 0.0f));

    g.setGradientFill (juce::ColourGradient (shouldDrawButtonAsHighlighted ? toggleTopHighlightedColour : toggleTopColour,
                                             0.0f, 0.0f,
                                             toggleBottomColour,
                                             0.0f, box.getBottom(),
                                             false));
    g.fillRoundedRectangle (box, 4.0f);

    // The text follows the outline so that "on" reads at a glance; the
    // button's own text colour is deliberately ignored.
    const auto outlineColour = button.getToggleState() ? accentColour : toggleOffColour;
    g.setColour (outlineColour);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    // The 13 px font is fixed whatever the button size. The final true lets drawText shorten text
    // that does not fit with an ellipsis.
    g.setFont (13.0f);
    g.drawText (button.getButtonText(), box, juce::Justification::centred, true);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (34.0f, juce::Font::plain);
}

// Layers are drawn back to front: ticks, track, value arc, shadow, body, rim, inner disc, pointer,
// then optional wave symbols. sliderPos is a 0 to 1 position, so valueAngle interpolates linearly
// between the two rotary angles.
void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const bool compact = readFlag (slider, compactControlProperty);

    // A compact knob gives up its lowest 4 px to the text box lifted into it.
    const float w = (float) width;
    const float h = compact ? (float) height - 4.0f : (float) height;
    // This keeps 8 px per side for the tick ring: long ticks end at radius + 8, exactly half the
    // smaller side. For an 80 x 80 area, d = 64, radius = 32, and long ticks reach 40.
    const float d = std::min (w, h) - 16.0f;
    const float radius = d / 2.0f;
    const float cx = (float) x + w / 2.0f;
    const float cy = (float) y + h / 2.0f;
    const float span = rotaryEndAngle - rotaryStartAngle;
    const float valueAngle = rotaryStartAngle + sliderPos * span;

    g.setColour (tickColour);

    for (int i = 0; i < numTicks; ++i)
    {
        const float angle = rotaryStartAngle + ((float) i * span) / (float) (numTicks - 1);
        const float outerRadius = (i % longTickEvery == 0) ? radius + 8.0f : radius + 5.0f;
        drawRadialLine (g, cx, cy, angle, radius + 3.0f, outerRadius, 1.0f);
    }

    // A 5 px stroke at radius - 2 covers radius - 4.5 to radius + 0.5. That leaves a 2.5 px gap
    // before the ticks, which start at radius + 3. Butt caps end the track exactly on the rotary
    // angles.
    const float arcRadius = radius - 2.0f;
    const juce::PathStrokeType arcStroke (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (trackColour);
    g.strokePath (centredArc (cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle), arcStroke);

    // A bipolar knob fills from its zero point rather than from the start.
    float origin = rotaryStartAngle;

    if (readFlag (slider, centreOriginTrackProperty))
        origin = rotaryStartAngle + (float) slider.valueToProportionOfLength (0.0) * span;

    if (! readFlag (slider, hideValueTrackProperty) && std::abs (valueAngle - origin) > valueArcMinimumSpan)
    {
        // The smaller angle is passed first. A bipolar knob turned below zero therefore fills from
        // its value up to the origin.
        const auto valueArc = centredArc (cx, cy, arcRadius, std::min (valueAngle, origin), std::max (valueAngle, origin));

        // A wide faint stroke under a thin opaque one makes a glow: 8 px at alpha 0x24, then 2.5
        // px at full colour.
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x24));
        g.strokePath (valueArc, juce::PathStrokeType (8.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.setColour (accentColour);
        g.strokePath (valueArc, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // The body radius is radius - 7.5, 3 px inside the track's inner edge. The shadow is 4 px
    // larger, shifted 2 px left and 1 px down, so it shows 2 px at each side and 3 px below.
    const float bodyDiameter = d - 15.0f;
    const float bodyLeft = cx - bodyDiameter / 2.0f;
    const float bodyTop = cy - bodyDiameter / 2.0f;
    const juce::Rectangle<float> body (bodyLeft, bodyTop, bodyDiameter, bodyDiameter);

    const float shadowSize = std::max (bodyDiameter + 4.0f, 0.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.fillEllipse (bodyLeft - 2.0f, bodyTop + 1.0f, shadowSize, shadowSize);

    g.setGradientFill (juce::ColourGradient (bodyTopColour, body.getX(), body.getY(),
                                             bodyBottomColour, body.getRight(), body.getBottom(), false));
    g.fillEllipse (body);

    g.setColour (rimColour);
    g.drawEllipse (body, 0.8f);

    // The disc is inset 2 px on every side, leaving a ring of the body's gradient and rim visible
    // around it.
    const float discSize = std::max (bodyDiameter - 4.0f, 0.0f);
    const juce::Rectangle<float> disc (bodyLeft + 2.0f, bodyTop + 2.0f, discSize, discSize);
    g.setGradientFill (juce::ColourGradient (innerDiscTopColour, disc.getX(), disc.getY(),
                                             innerDiscBottomColour, disc.getRight(), disc.getBottom(), false));
    g.fillEllipse (disc);

    g.setColour (accentColour);
    // The pointer runs from 42% to 73% of radius; for radius 32 that is about 13.4 to 23.4 px from
    // the centre.
    drawRadialLine (g, cx, cy, valueAngle, 0.42f * radius, 0.73f * radius, 2.5f);

    if (readFlag (slider, shapeSymbolsProperty))
    {
        juce::Path sine;
        // The sine is 16 px wide and ends 9 px outside the radius. The saw starts 9 px outside on
        // the right, mirroring it.
        const float sineLeft = cx - radius - 25.0f;
        constexpr int sinePoints = 25;

        for (int i = 0; i < sinePoints; ++i)
        {
            const float t = (float) i / (float) (sinePoints - 1);
            // This draws one full period with 4 px amplitude. The minus sign makes the wave rise
            // first on screen.
            const juce::Point<float> p (sineLeft + 16.0f * t, cy - 4.0f * std::sin (6.2831855f * t));

            if (i == 0)
                sine.startNewSubPath (p);
            else
                sine.lineTo (p);
        }

        const float sawLeft = cx + radius + 9.0f;
        juce::Path saw;
        // The saw is two rising ramps with a vertical drop at the midpoint, 16 px wide and 8 px
        // tall.
        saw.startNewSubPath (sawLeft, cy + 4.0f);
        saw.lineTo (sawLeft + 8.0f, cy - 4.0f);
        saw.lineTo (sawLeft + 8.0f, cy + 4.0f);
        saw.lineTo (sawLeft + 16.0f, cy - 4.0f);

        const juce::PathStrokeType symbolStroke (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (textColour.withAlpha ((juce::uint8) 0xa6));
        g.strokePath (sine, symbolStroke);
        g.strokePath (saw, symbolStroke);
    }
}

juce::Label* CustomLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);

    // The value floats on the panel: no box, also while a value is typed in.
    for (const auto id : { (int) juce::Label::backgroundColourId,
                           (int) juce::Label::backgroundWhenEditingColourId,
                           (int) juce::TextEditor::backgroundColourId,
                           (int) juce::Label::outlineColourId,
                           (int) juce::Label::outlineWhenEditingColourId,
                           (int) juce::TextEditor::outlineColourId,
                           (int) juce::TextEditor::focusedOutlineColourId })
        label->setColour (id, juce::Colours::transparentBlack);

    // 12 px for compact knobs and 14 px otherwise, the same sizes the editor gives captions of
    // those two variants.
    label->setFont (juce::Font (readFlag (slider, compactControlProperty) ? 12.0f : 14.0f, juce::Font::plain));
    return label;
}

juce::Slider::SliderLayout CustomLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = LookAndFeel_V2::getSliderLayout (slider);

    // Small knobs have no room below the ring, so their value sits in the
    // ring's opening instead.
    if (readFlag (slider, compactControlProperty))
        layout.textBoxBounds.setY (layout.textBoxBounds.getY() - 10);

    return layout;
}
