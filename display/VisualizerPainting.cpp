/*
 * Paints the visualizer: a rounded gradient panel, then either the waveform view of the latest
 * captured hit or the log-frequency view of the two analyser spectra. Both views work the same
 * way. Each draws its grid, builds two trace paths point by point and fills a gradient under each.
 * It then strokes both traces and adds the threshold overlay and a legend row. The plot rectangle
 * comes from getPlotArea or the same arithmetic, so traces, threshold line and mouse hit tests
 * share one geometry.
 */
#include "display/Visualizer.h"

#include <algorithm>
#include <cmath>

namespace
{
    namespace colours
    {
        const juce::Colour panelTop { 0xff142129 };
        const juce::Colour panelBottom { 0xff080e12 };
        const juce::Colour panelBorder { 0xff34434b };
        const juce::Colour grid { 0xff26333c };
        const juce::Colour axisText { 0xffa2b2bc };
        const juce::Colour original { 0xff73d8e6 };
        const juce::Colour sub { 0xff9986ec };
        const juce::Colour labelFill { 0xff202b32 };
        const juce::Colour overlayActive { 0xffe6cb9b };
        const juce::Colour overlayIdle { 0xffbaa88d };
    }

    constexpr float fontHeight = 11.0f;
    constexpr float spectrumFloorDb = -90.0f;

    const juce::Colour traceColours[2] = { colours::original, colours::sub };

    void strokeTraces (juce::Graphics& g, const juce::Path (&paths)[2])
    {
        // A wide faint stroke under a thin opaque one gives the soft glow.
        for (int t = 0; t < 2; ++t)
        {
            g.setColour (traceColours[t].withAlpha ((juce::uint8) 31));
            g.strokePath (paths[t], juce::PathStrokeType (4.0f));
            g.setColour (traceColours[t]);
            g.strokePath (paths[t], juce::PathStrokeType (1.5f));
        }
    }

    // Closes the trace down to the bottom under its last point and back along the bottom to left,
    // so the fill is right only for a trace that starts at left, as both views' traces do.
    void fillUnder (juce::Graphics& g, const juce::Path& trace, juce::Point<float> lastPoint, float left,
                    float bottom, juce::ColourGradient gradient)
    {
        juce::Path area (trace);
        area.lineTo (lastPoint.x, bottom);
        area.lineTo (left, bottom);
        area.closeSubPath();
        g.setGradientFill (gradient);
        g.fillPath (area);
    }

    // NaN and anything below zero give 0, so the result always indexes safely.
    double limitToBins (double b) noexcept
    {
        // Also caps +infinity and any index past the end at numBins - 1, the last valid bin.
        return b > 0.0 ? std::min (b, (double) (SpectrumAnalyser::numBins - 1)) : 0.0;
    }
}

void Visualizer::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    // Inset by one pixel so the one-pixel border lies inside the component; a component under two
    // pixels wide gets an empty panel rather than a negative size.
    const juce::Rectangle<float> panel (1.0f, 1.0f, (float) std::max (0, W - 2), (float) std::max (0, H - 2));

    g.setGradientFill (juce::ColourGradient (colours::panelTop, 0.0f, 0.0f,
                                             colours::panelBottom, 0.0f, panel.getBottom(), false));
    g.fillRoundedRectangle (panel, 5.0f);

    g.setColour (colours::panelBorder);
    g.drawRoundedRectangle (panel, 5.0f, 1.0f);

    if (showsSpectrum())
    {
        paintSpectrum (g, panel);
        return;
    }

    paintWaveform (g);
}

void Visualizer::paintWaveform (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    const auto plot = getPlotArea();
    const float x = plot.getX();
    const float y = plot.getY();
    const float w = plot.getWidth();
    const float h = plot.getHeight();
    const float bottom = y + h;

    g.setColour (colours::grid);

    // Eighths of the one-second trace, and quarters of the amplitude axis.
    if (h > 0.0f)
        for (int i = 0; i <= 8; ++i)
            g.drawVerticalLine (juce::roundToInt ((float) i * w * 0.125f + x), y, bottom);

    // Each set of grid lines is drawn only when the plot has extent the other way: nine vertical
    // lines at eighths of the width, five horizontal ones at quarters of the height.
    if (w > 0.0f)
        for (int i = 0; i <= 4; ++i)
            g.drawHorizontalLine (juce::roundToInt ((float) i * h * 0.25f + y), x, x + w);

    // A fresh or torn capture has count 0, which leaves both paths empty and skips the fill.
    const auto trace = capture.readTrace();
    const float* rows[2] = { trace.input.data(), trace.sub.data() };
    juce::Path tracePaths[2];

    for (int t = 0; t < 2; ++t)
    {
        float highest = bottom;
        juce::Point<float> last;

        for (int j = 0; j < trace.count; ++j)
        {
            // With the square-root axis that getThresholdY also uses, a peak of 0.25 sits halfway
            // up the plot.
            const float v = juce::jlimit (0.0f, 1.0f, rows[t][j]);

            // Fixed spacing: a capture still growing extends from the left,
            // and point 199 always lands on the right edge.
            last = { (float) j * w / 199.0f + x, bottom - std::sqrt (v) * h };

            if (j == 0)
                tracePaths[t].startNewSubPath (last);
            else
                tracePaths[t].lineTo (last);

            highest = std::min (highest, last.y);
        }

        // An area needs at least two points, and a trace flat on the bottom would give a gradient
        // of zero height.
        if (trace.count > 1 && highest < bottom)
        {
            const auto c = traceColours[t];
            // The gradient starts at the trace's highest point, not the plot top, so a quiet hit
            // still gets its strongest colour at its peak.
            juce::ColourGradient gradient (c.withAlpha ((juce::uint8) 199), x, highest,
                                           c.withAlpha ((juce::uint8) 20), x, bottom, false);
            gradient.addColour (0.45, c.withAlpha ((juce::uint8) 122));
            gradient.addColour (0.8, c.withAlpha ((juce::uint8) 61));
            fillUnder (g, tracePaths[t], last, x, bottom, gradient);
        }
    }

    // Strokes come after both fills, so the sub's fill never covers the input's line.
    strokeTraces (g, tracePaths);
    drawThresholdOverlay (g);

    g.setFont (fontHeight);
    g.setColour (colours::original);
    g.drawText ("INPUT", juce::Rectangle<int> (14, H - 22, 45, 18), juce::Justification::left, true);
    g.setColour (colours::sub);
    g.drawText ("SUB", juce::Rectangle<int> (65, H - 22, 40, 18), juce::Justification::left, true);
    g.setColour (colours::axisText);
    g.drawText ("0 - 1 s / input onset", juce::Rectangle<int> (W - 170, H - 22, 156, 18),
                juce::Justification::right, true);
}

void Visualizer::paintSpectrum (juce::Graphics& g, juce::Rectangle<float> area)
{
    const int W = getWidth();
    const int H = getHeight();

    // Repeats getPlotArea's spectrum arithmetic from the panel at (1, 1): x = 15, y = 13, and
    // width and height lose 28 and 24 and then up to 34 each, so this plot matches the one the
    // overlay and mouse use.
    const float x = area.getX() + 14.0f;
    const float y = area.getY() + 12.0f;
    float w = std::max (0.0f, area.getWidth() - 28.0f);
    w -= std::min (w, 34.0f);
    float h = std::max (0.0f, area.getHeight() - 24.0f);
    h -= std::min (h, 34.0f);
    const float right = x + w;
    const float bottom = y + h;

    const double sr = analyser.sampleRate.load (std::memory_order_relaxed);
    // At 48000 Hz the axis ends at 20000; at 32000 Hz it ends at Nyquist, 16000.
    const float fmax = std::min ((float) (sr * 0.5), 20000.0f);

    g.setFont (fontHeight);

    static constexpr int gridFrequencies[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

    for (const int f : gridFrequencies)
    {
        if ((float) f > fmax)
            continue;

        // Log position from 20 Hz: with fmax 20000, 1 kHz lands at ln 50 / ln 1000, about 0.57 of
        // the width.
        const float fx = x + w * std::log ((float) f / 20.0f) / std::log (fmax / 20.0f);

        g.setColour (colours::grid);

        if (h > 0.0f)
            g.drawVerticalLine (juce::roundToInt (fx), y, bottom);

        g.setColour (colours::axisText);
        const auto label = f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f);
        g.drawText (label, juce::Rectangle<float> (fx - 16.0f, bottom + 3.0f, 32.0f, 16.0f),
                    juce::Justification::centred, true);
    }

    static constexpr int gridLevels[] = { 0, -18, -36, -54, -72, -90 };

    for (const int d : gridLevels)
    {
        // 0 dB maps to y and -90 dB to the bottom, the threshold's scale in this view; -18 lands a
        // fifth of the way down.
        const float dy = y - (float) d * h / 90.0f;

        g.setColour (colours::grid);

        if (w > 0.0f)
            g.drawHorizontalLine (juce::roundToInt (dy), x, right);

        g.setColour (colours::axisText);
        g.drawText (juce::String (d), juce::Rectangle<float> (right + 5.0f, dy - 7.0f, 29.0f, 14.0f),
                    juce::Justification::left, true);
    }

    // 400 points spaced evenly on the log axis; each takes the interpolated
    // centre bin and the loudest bin within half a step either side, so narrow
    // peaks survive at high frequencies where many bins share one point.
    const double r = (double) fmax / 20.0;
    // c is r to the power 1/798, half the 1/399 step in u, so fl and fh lie half a step either
    // side of f on the log axis.
    const double c = std::pow (r, 0.0012531328);
    const float* spectra[2] = { analyser.originalSpectrum.data(), analyser.subSpectrum.data() };
    juce::Path tracePaths[2];

    for (int t = 0; t < 2; ++t)
    {
        const float* s = spectra[t];

        for (int j = 0; j < 400; ++j)
        {
            const double u = (double) j / 399.0;
            const double f = 20.0 * std::pow (r, u);
            const float px = x + w * (float) u;
            const double fl = f / c;
            const double fh = f * c;

            // The interpolation point is the bin of the midpoint of fl and fh; i1 stays on the
            // last bin at the top so the neighbour read never passes the array.
            const double b = limitToBins (((fh + fl) * 0.5 * (double) SpectrumAnalyser::fftSize) / sr);
            const int i0 = (int) b;
            const int i1 = std::min (i0 + 1, SpectrumAnalyser::numBins - 1);
            const float value = s[i0] + (float) (b - (double) i0) * (s[i1] - s[i0]);

            float level = juce::jlimit (spectrumFloorDb, 0.0f, juce::Decibels::gainToDecibels (value, spectrumFloorDb));

            // kFirst rounds up and kLast down, so only whole bins inside the window count; at low
            // frequencies a window narrower than one bin gives kFirst > kLast, the loop is skipped
            // and the interpolated value stands.
            const int kFirst = (int) limitToBins (std::ceil (fl * (double) SpectrumAnalyser::fftSize / sr));
            const int kLast = (int) limitToBins (std::floor (fh * (double) SpectrumAnalyser::fftSize / sr));

            for (int k = kFirst; k <= kLast; ++k)
                level = std::max (level, juce::Decibels::gainToDecibels (s[k], spectrumFloorDb));

            // Clamped again because a bin above full scale would lift the level past 0 dB, above
            // the plot top.
            level = juce::jlimit (spectrumFloorDb, 0.0f, level);
            const float py = y - h * level / 90.0f;

            if (j == 0)
                tracePaths[t].startNewSubPath (px, py);
            else
                tracePaths[t].lineTo (px, py);
        }

        const auto col = traceColours[t];
        juce::ColourGradient gradient (col.withAlpha ((juce::uint8) 191), x, y,
                                       col.withAlpha ((juce::uint8) 15), x, bottom, false);
        gradient.addColour (0.55, col.withAlpha ((juce::uint8) 102));
        fillUnder (g, tracePaths[t], { right, bottom }, x, bottom, gradient);
    }

    strokeTraces (g, tracePaths);

    g.setFont (fontHeight);
    // The overlay comes after the traces so line and label stay on top.
    drawThresholdOverlay (g);

    g.setColour (colours::original);
    g.drawText ("POST BASS REDUCTION", juce::Rectangle<int> (14, H - 19, 145, 15), juce::Justification::left, true);
    g.setColour (colours::sub);
    g.drawText ("SUB", juce::Rectangle<int> (170, H - 19, 40, 15), juce::Justification::left, true);
    g.setColour (colours::axisText);
    g.drawText ("Hz / dBFS", juce::Rectangle<int> (W - 110, H - 19, 95, 15), juce::Justification::right, true);
}

// Positions come from the same getters the mouse handlers use, so what is drawn is what can be
// grabbed; line and border brighten while hovered or dragged.
void Visualizer::drawThresholdOverlay (juce::Graphics& g)
{
    const auto plot = getPlotArea();
    const float lineY = getThresholdY();
    const auto box = getThresholdLabelBox();
    const float labelX = box.getX();
    const float labelY = box.getY();
    const auto overlay = (hoveringThreshold || draggingThreshold) ? colours::overlayActive : colours::overlayIdle;

    g.setColour (overlay.withAlpha ((juce::uint8) 217));
    const float dashes[] = { 4.0f, 4.0f };
    g.drawDashedLine ({ plot.getX(), lineY, plot.getRight(), lineY }, dashes, 2, 1.0f);

    g.setColour (colours::labelFill);
    g.fillRoundedRectangle (box, 4.0f);

    g.setColour (overlay);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    // Grip: two columns of three dots, left column first.
    for (const float dx : { 7.0f, 11.0f })
        for (const float dy : { 6.0f, 10.0f, 14.0f })
            g.fillEllipse (labelX + dx, labelY + dy, 1.5f, 1.5f);

    g.setFont (fontHeight);
    // Floored at 0.01, so the label never reads below -40 dB; the default 0.82 reads -1.7 dB.
    const auto text = juce::String ((double) juce::Decibels::gainToDecibels (std::max (threshold, 0.01f)), 1) + " dB";
    // The text starts 20 pixels in, past the grip dots, and ends 6 pixels short of the 137-pixel
    // box.
    g.drawText (text, juce::Rectangle<float> (labelX + 20.0f, labelY, 111.0f, 22.0f), juce::Justification::centred, true);
}
