/*
 * Paints small icon toggles. Each paint draws a frame inset 1 px, then an optional fill, a focus
 * outline and an icon colour chosen from mode, toggle state, hover, press and keyboard focus, then
 * one of four vector icons. The constructor text becomes the name and tooltip only and is never
 * drawn. An unknown mode value still gets the focus cue but no icon.
 */
#include "editor/DisplayModeButton.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
    // The same accent as the editor's look; the buttons keep their own copy
    // so that they draw alike whichever look they end up with.
    const juce::Colour accentColour { 0xff71d9e9 };
    const juce::Colour idleIconColour { 0xff91a2ad };
    const juce::Colour tooltipsHighlightColour { 0xffb4c0c8 };
    const juce::Colour white { 0xffffffff };

    void drawWaveformIcon (juce::Graphics& g, float left, float top)
    {
        // Nine points in a 24 x 16 box, flat at y 8 at both ends with spikes between. The path is
        // built at the origin and then translated to left, top.
        static constexpr float points[][2] = { { 0.0f, 8.0f }, { 4.0f, 8.0f }, { 6.0f, 3.0f }, { 9.0f, 14.0f }, { 12.0f, 1.0f },
                                               { 15.0f, 12.0f }, { 18.0f, 5.0f }, { 20.0f, 8.0f }, { 24.0f, 8.0f } };
        juce::Path trace;
        trace.startNewSubPath (points[0][0], points[0][1]);

        for (size_t i = 1; i < std::size (points); ++i)
            trace.lineTo (points[i][0], points[i][1]);

        trace.applyTransform (juce::AffineTransform::translation (left, top));
        g.strokePath (trace, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void drawSpectrumIcon (juce::Graphics& g, float left, float top)
    {
        // Six bars, each 2 px wide at a 4 px pitch (22 px in all), standing on a baseline 16 px
        // below top.
        static constexpr float barHeights[] = { 5.0f, 11.0f, 16.0f, 12.0f, 7.0f, 3.0f };
        const float baseline = top + 16.0f;

        for (size_t i = 0; i < std::size (barHeights); ++i)
            g.fillRoundedRectangle (left + 4.0f * (float) i, baseline - barHeights[i], 2.0f, barHeights[i], 1.0f);
    }

    void drawTooltipsIcon (juce::Graphics& g, float ix, float iy, bool focused)
    {
        const juce::Rectangle<float> square (ix - 8.5f, iy - 8.5f, 17.0f, 17.0f);
        g.drawEllipse (square, focused ? 1.8f : 1.2f);
        g.setFont (juce::Font (13.0f, juce::Font::plain));
        g.drawText ("?", square, juce::Justification::centred, true);
    }

    void drawMidiIcon (juce::Graphics& g, float ix, float iy, bool on, juce::Colour iconColour)
    {
        const juce::Rectangle<float> socket (ix - 9.0f, iy - 9.0f, 18.0f, 18.0f);

        if (on)
        {
            g.setColour (accentColour.withAlpha ((juce::uint8) 0x1f));
            g.drawEllipse (socket, 4.0f);
        }

        g.setColour (iconColour);
        g.drawEllipse (socket, 1.3f);
        // A short notch at 12 o'clock, from the rim 3 px inward.
        g.drawLine (ix, iy - 9.0f, ix, iy - 6.0f, 1.3f);

        // Five pins from 3 o'clock round the bottom to 9 o'clock, as on a DIN socket.
        constexpr float pi = juce::MathConstants<float>::pi;

        for (int i = 0; i < 5; ++i)
        {
            const float angle = pi / 2.0f + (float) i * pi / 4.0f;
            const float px = ix + 5.2f * std::sin (angle);
            const float py = iy - 5.2f * std::cos (angle);
            g.fillEllipse (px - 1.1f, py - 1.1f, 2.2f, 2.2f);
        }
    }
}

DisplayModeButton::DisplayModeButton (const juce::String& buttonText, int modeToUse)
    : juce::ToggleButton (buttonText), mode (modeToUse)
{
    setName (buttonText);
    setTooltip (buttonText);
}

DisplayModeButton::~DisplayModeButton() = default;

void DisplayModeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const float frameWidth = std::max (0.0f, (float) getWidth() - 2.0f);
    const float frameHeight = std::max (0.0f, (float) getHeight() - 2.0f);
    const juce::Rectangle<float> frame (1.0f, 1.0f, frameWidth, frameHeight);
    const float cx = 1.0f + frameWidth / 2.0f;
    const float cy = 1.0f + frameHeight / 2.0f;

    const bool on = getToggleState();
    const bool focused = hasKeyboardFocus (true);
    // Only the two display-mode buttons get a fill; the MIDI and tooltips icons show their state
    // through colour alone.
    const bool isViewButton = mode == waveformIcon || mode == spectrumIcon;

    if (isViewButton)
    {
        juce::Colour fill;

        // A default Colour is transparent, so an idle, unhovered view button draws no fill. On
        // takes precedence over pressed, and pressed over hover.
        if (on)
            fill = accentColour.withAlpha ((juce::uint8) 0x17);
        else if (shouldDrawButtonAsDown)
            fill = white.withAlpha ((juce::uint8) 0x17);
        else if (shouldDrawButtonAsHighlighted)
            fill = white.withAlpha ((juce::uint8) 0x0a);

        if (! fill.isTransparent())
        {
            g.setColour (fill);
            g.fillRoundedRectangle (frame, 4.0f);
        }
    }

    // The tooltips icon shows focus in its own circle instead.
    if (focused && mode != tooltipsIcon)
    {
        g.setColour (accentColour.withAlpha ((juce::uint8) 0xa6));
        g.drawRoundedRectangle (frame, 4.0f, 1.0f);
    }

    auto iconColour = on ? accentColour : idleIconColour;

    // An off tooltips icon lightens on hover, press or focus; an on one stays accent-coloured.
    if (mode == tooltipsIcon && ! on && (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown || focused))
        iconColour = tooltipsHighlightColour;

    g.setColour (iconColour);

    // A 24 x 16 icon box, one pixel above the frame's centre.
    const float left = cx - 12.0f;
    const float top = cy - 9.0f;
    const float ix = cx;
    // Round icons centre on cy - 1, the middle of the 24 x 16 box, which spans cy - 9 to cy + 7.
    const float iy = cy - 1.0f;

    switch (mode)
    {
        case waveformIcon: drawWaveformIcon (g, left, top); break;
        case spectrumIcon: drawSpectrumIcon (g, left, top); break;
        case tooltipsIcon: drawTooltipsIcon (g, ix, iy, focused); break;
        // The MIDI icon needs the colour passed in because its glow changes g's colour before the
        // outline is drawn.
        case midiIcon:     drawMidiIcon (g, ix, iy, on, iconColour); break;
        default:           break;
    }
}
