#include "display/Visualizer.h"

#include <algorithm>
#include <cmath>

Visualizer::Visualizer() = default;

Visualizer::~Visualizer() = default;

juce::Rectangle<float> Visualizer::getPlotArea() const noexcept
{
    const float panelW = (float) std::max (0, getWidth() - 2);
    const float panelH = (float) std::max (0, getHeight() - 2);

    float w = std::max (0.0f, panelW - 28.0f);
    float h = std::max (0.0f, panelH - 24.0f);

    // Room below for the legend, and in the spectrum view for the frequency
    // labels below and the level labels on the right.
    if (showsSpectrum())
    {
        h -= std::min (h, 34.0f);
        w -= std::min (w, 34.0f);
    }
    else
    {
        h -= std::min (h, 18.0f);
    }

    return { 15.0f, 13.0f, w, h };
}

float Visualizer::getThresholdY() const noexcept
{
    const auto plot = getPlotArea();
    const float t = juce::jlimit (0.01f, 1.0f, threshold);

    // The waveform's amplitude axis is square-root; the spectrum's runs from
    // 0 dB at the top to -90 dB at the bottom.
    const float n = showsSpectrum() ? 1.0f + juce::Decibels::gainToDecibels (t) / 90.0f
                                    : std::sqrt (t);

    return plot.getY() + plot.getHeight() - n * plot.getHeight();
}

juce::Rectangle<float> Visualizer::getThresholdLabelBox() const noexcept
{
    const auto plot = getPlotArea();
    const float labelX = plot.getRight() - thresholdLabelWidth;
    const float yl = getThresholdY() - thresholdLabelHeight * 0.5f;
    const float labelY = yl < plot.getY() ? plot.getY()
                                          : std::min (yl, plot.getBottom() - thresholdLabelHeight);

    return { labelX, labelY, thresholdLabelWidth, thresholdLabelHeight };
}

bool Visualizer::isOverThresholdHandle (juce::Point<float> p) const noexcept
{
    const auto box = getThresholdLabelBox();

    if (box.getX() - 3.0f <= p.x && p.x < box.getRight() + 3.0f
        && box.getY() - 3.0f <= p.y && p.y < box.getBottom() + 3.0f)
        return true;

    const auto plot = getPlotArea();

    return plot.getX() <= p.x && p.x <= plot.getRight()
           && std::abs (p.y - getThresholdY()) <= 7.0f;
}

void Visualizer::mouseMove (const juce::MouseEvent& e)
{
    hoveringThreshold = isOverThresholdHandle (e.position);
    setMouseCursor (hoveringThreshold ? juce::MouseCursor::UpDownResizeCursor
                                      : juce::MouseCursor::NormalCursor);
    repaint();
}

void Visualizer::mouseExit (const juce::MouseEvent&)
{
    hoveringThreshold = false;
    repaint();
}

void Visualizer::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || ! isOverThresholdHandle (e.position))
        return;

    draggingThreshold = true;

    // Remember where on the handle it was grabbed, so the line doesn't jump
    // to the pointer.
    dragOffset = e.position.y - getThresholdY();

    if (onDragStart)
        onDragStart();

    repaint();
}

void Visualizer::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingThreshold)
        return;

    const auto plot = getPlotArea();

    // A plot squeezed to no height has no scale to map the pointer onto.
    if (! (plot.getHeight() > 0.0f))
        return;

    const float lineY = e.position.y - dragOffset;
    float p = (plot.getY() + plot.getHeight() - lineY) / plot.getHeight();
    p = p < 0.0f ? 0.0f : std::min (p, 1.0f);

    float v = showsSpectrum() ? juce::Decibels::decibelsToGain ((1.0f - p) * -90.0f)
                              : p * p;

    v = std::round (v * 100.0f) / 100.0f;
    v = v < 0.01f ? 0.01f : std::min (v, 1.0f);

    threshold = v;

    if (onThresholdChanged)
        onThresholdChanged (v);

    repaint();
}

void Visualizer::mouseUp (const juce::MouseEvent& e)
{
    if (draggingThreshold && onDragEnd)
        onDragEnd();

    draggingThreshold = false;

    // Hovering and the cursor follow wherever the button was let go.
    mouseMove (e);
}
