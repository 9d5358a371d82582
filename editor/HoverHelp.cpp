#include "editor/HoverHelp.h"

namespace
{
    // The bubble keeps its own copies of the editor palette so that it draws the
    // same whichever look-and-feel its owner happens to use.
    const juce::Colour textColour (0xffd6e4ec);
    const juce::Colour fillColour (0xff202c35);
    const juce::Colour outlineColour (0xff526b79);

    constexpr float fontHeight = 14.0f;
    constexpr float maxTextWidth = 300.0f;
    constexpr float unlimitedTextHeight = 1.0e7f;
    constexpr float cornerSize = 7.0f;
    constexpr int paddingX = 12;
    constexpr int paddingY = 10;
    constexpr int offsetBelowX = 14;
    constexpr int offsetBelowY = 22;
    constexpr int gapAbove = 12;
    constexpr int margin = 8;

    // A hand resting on the mouse still trembles by a few pixels; only a move of
    // this distance counts as going somewhere else.
    constexpr int moveThreshold = 9;
}

HoverHelp::HoverHelp (juce::Component& ownerToWatch) : owner (ownerToWatch)
{
    setName ("Control explanation");
    // The bubble must never become the component under the mouse: it would
    // steal the very events it explains and block the control beneath it.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    owner.addChildComponent (this, -1);
    owner.addMouseListener (this, true);
}

HoverHelp::~HoverHelp()
{
    owner.removeMouseListener (this);
}

void HoverHelp::mouseMove (const juce::MouseEvent& e)
{
    updateHoverText (e.eventComponent, e.getEventRelativeTo (&owner).getPosition(), e.mods.isAnyMouseButtonDown());
}

void HoverHelp::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void HoverHelp::mouseExit (const juce::MouseEvent&)
{
    updateHoverText (nullptr, {}, false);
}

void HoverHelp::mouseDown (const juce::MouseEvent& e)
{
    updateHoverText (nullptr, e.getEventRelativeTo (&owner).getPosition(), true);
}

void HoverHelp::mouseDrag (const juce::MouseEvent& e)
{
    mouseDown (e);
}

// The released button is still in the modifiers of a mouse-up, so this clears
// the text just as a press does.
void HoverHelp::mouseUp (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void HoverHelp::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    mouseDown (e);
}

void HoverHelp::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto box = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2));

    g.setColour (fillColour);
    g.fillRoundedRectangle (box, cornerSize);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (box, cornerSize, 1.0f);

    layout.draw (g, juce::Rectangle<int> (paddingX, paddingY,
                                          juce::jmax (0, w - 2 * paddingX),
                                          juce::jmax (0, h - 2 * paddingY)).toFloat());
}

void HoverHelp::timerCallback()
{
    stopTimer();

    juce::AttributedString text;
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);
    text.append (currentText, juce::Font (fontHeight, juce::Font::plain), textColour);
    layout.createLayout (text, maxTextWidth, unlimitedTextHeight);

    auto w = juce::roundToInt (layout.getWidth()) + 2 * paddingX;
    auto h = juce::roundToInt (layout.getHeight()) + 2 * paddingY;

    auto x = lastMousePosition.x + offsetBelowX;
    auto y = lastMousePosition.y + offsetBelowY;

    if (y + h > owner.getHeight() - margin)
        y = lastMousePosition.y - h - gapAbove;

    const auto availableWidth = juce::jmax (0, owner.getWidth() - 2 * margin);
    const auto availableHeight = juce::jmax (0, owner.getHeight() - 2 * margin);
    x = juce::jlimit (margin, margin + juce::jmax (0, availableWidth - w), x);
    y = juce::jlimit (margin, margin + juce::jmax (0, availableHeight - h), y);
    w = juce::jmin (w, availableWidth);
    h = juce::jmin (h, availableHeight);

    setBounds (x, y, w, h);
    setVisible (true);
    toFront (false);
}

void HoverHelp::updateHoverText (juce::Component* eventComponent, juce::Point<int> positionInOwner, bool clear)
{
    juce::String text;

    // The owner's own text is never shown: the panel background between the
    // controls explains nothing.
    for (auto* c = eventComponent; c != nullptr && c != &owner && owner.isParentOf (c); c = c->getParentComponent())
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
        {
            text = client->getTooltip();

            if (text.isNotEmpty())
                break;
        }
    }

    if (clear)
        text.clear();

    if (text == currentText && lastMousePosition.getDistanceFrom (positionInOwner) < moveThreshold)
        return;

    stopTimer();
    setVisible (false);
    currentText = text;
    lastMousePosition = positionInOwner;

    if (currentText.isNotEmpty())
        startTimer (delayMs);
}
