#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/Visualizer.h"

namespace
{
    constexpr int width = 700;
    constexpr int height = 306;

    std::unique_ptr<Visualizer> makeVisualizer (int mode)
    {
        auto v = std::make_unique<Visualizer>();
        v->displayMode = mode;
        v->setSize (width, height);
        return v;
    }

    juce::Image render (Visualizer& v)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        v.paint (g);
        return image;
    }

    // Publishes a trace as the writer would have left it after `input.size()`
    // points of the current onset.
    void setTrace (WaveformCapture& c, const std::vector<float>& input, const std::vector<float>& sub)
    {
        const auto id = c.onsetId;
        for (size_t i = 0; i < input.size(); ++i)
        {
            c.points[0][i].store (WaveformCapture::makeTag (id, input[i]));
            c.points[1][i].store (WaveformCapture::makeTag (id, sub[i]));
        }
        c.header.store (WaveformCapture::makeHeader (id, (int) input.size()));
    }

    void fillSpectra (SpectrumAnalyser& a, float original, float sub)
    {
        a.originalSpectrum.fill (original);
        a.subSpectrum.fill (sub);
    }

    int maxChannelDifference (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()),
                           std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
    }

    // Pixels of a region that differ visibly from the same row at a column
    // where nothing but the vertical panel gradient is drawn.
    int markedPixels (const juce::Image& image, juce::Rectangle<int> region, int blankColumn)
    {
        int marked = 0;
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (maxChannelDifference (image.getPixelAt (x, y), image.getPixelAt (blankColumn, y)) > 24)
                    ++marked;
        return marked;
    }

    bool fontsAvailable() { return ! juce::Font::findAllTypefaceNames().isEmpty(); }
}

TEST (VisualizerPainting, PanelGradientRunsFromTopToBottomColour)
{
    for (const int mode : { (int) Visualizer::waveform, (int) Visualizer::spectrum })
    {
        SCOPED_TRACE (mode);
        auto v = makeVisualizer (mode);
        const auto image = render (*v);

        // Rows 2 and 303, just inside the border, lie within a hundredth of
        // the gradient's ends.
        EXPECT_LE (maxChannelDifference (image.getPixelAt (350, 2), juce::Colour (0xff142129)), 2);
        EXPECT_LE (maxChannelDifference (image.getPixelAt (350, 303), juce::Colour (0xff080e12)), 2);

        // Outside the rounded panel nothing is drawn.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (699, 305).getAlpha(), 0);
    }
}

TEST (VisualizerPainting, GridLinesLieOnWholePixels)
{
    struct Case { int mode; int x, y; };
    const Case cases[] = {
        { Visualizer::waveform, 350, 200 },   // vertical line 4 of 8 at 15 + 335
        { Visualizer::waveform, 100, 144 },   // horizontal line 2 of 4 at 13 + 131
        { Visualizer::waveform, 685, 200 },   // right edge of the plot
        { Visualizer::spectrum, 375, 200 },   // 1 kHz at 44.1 kHz: 15 + 636 ln 50 / ln 1000
        { Visualizer::spectrum, 300, 111 },   // -36 dB at 13 + 98.4
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (tc.x) + "," + juce::String (tc.y));
        auto v = makeVisualizer (tc.mode);
        const auto image = render (*v);
        EXPECT_EQ (image.getPixelAt (tc.x, tc.y), juce::Colour (0xff26333c));
        EXPECT_NE (image.getPixelAt (tc.x + 2, tc.y + 2), juce::Colour (0xff26333c));
    }
}

TEST (VisualizerPainting, DashedThresholdLineAndItsHoverColour)
{
    // Threshold chosen so that the line's centre lies in the middle of row 100:
    // the one-pixel line then covers that row alone.
    const float t = std::pow ((275.0f - 100.5f) / 262.0f, 2.0f);

    struct Case { bool hovering, dragging; juce::uint32 overlay; };
    const Case cases[] = {
        { false, false, 0xffbaa88d },
        { true, false, 0xffe6cb9b },
        { false, true, 0xffe6cb9b },
    };

    auto reference = makeVisualizer (Visualizer::waveform);
    reference->threshold = 0.2f;  // line far away at y 157.8
    const auto background = render (*reference);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String ((int) tc.hovering) + juce::String ((int) tc.dragging));
        auto v = makeVisualizer (Visualizer::waveform);
        v->threshold = t;
        v->hoveringThreshold = tc.hovering;
        v->draggingThreshold = tc.dragging;
        ASSERT_NEAR (v->getThresholdY(), 100.5f, 0.001f);
        const auto image = render (*v);

        const auto expected = background.getPixelAt (17, 100).overlaidWith (juce::Colour (tc.overlay).withAlpha ((juce::uint8) 217));

        // Dashes of 4 from the plot's left edge at 15: 15-19 drawn, 19-23 gap.
        EXPECT_LE (maxChannelDifference (image.getPixelAt (17, 100), expected), 3);
        EXPECT_LE (maxChannelDifference (image.getPixelAt (25, 100), expected), 3);
        EXPECT_EQ (image.getPixelAt (21, 100), background.getPixelAt (21, 100));

        // Rows above and below stay untouched, away from the label.
        EXPECT_EQ (image.getPixelAt (17, 98), background.getPixelAt (17, 98));
        EXPECT_EQ (image.getPixelAt (17, 102), background.getPixelAt (17, 102));
    }
}

TEST (VisualizerPainting, TraceFillNeedsMoreThanOnePointAboveTheBottom)
{
    struct Case { const char* what; std::vector<float> input; bool filled; };
    const Case cases[] = {
        { "no trace", {}, false },
        { "one point", { 0.5f }, false },
        { "two points", { 0.5f, 0.5f }, true },
        { "full trace", std::vector<float> (200, 0.5f), true },
        { "all zero", std::vector<float> (200, 0.0f), false },
        { "above 1 is drawn at the top", std::vector<float> (200, 3.0f), true },
    };

    auto blankView = makeVisualizer (Visualizer::waveform);
    const auto blank = render (*blankView);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        auto v = makeVisualizer (Visualizer::waveform);
        v->capture.prepare (48000.0);
        setTrace (v->capture, tc.input, std::vector<float> (tc.input.size(), 0.0f));
        const auto image = render (*v);

        // (16, 200) lies under the first stretch of any trace of two or more
        // points and away from every stroke.
        const auto under = image.getPixelAt (16, 200);
        EXPECT_EQ (maxChannelDifference (under, blank.getPixelAt (16, 200)) > 8, tc.filled);

        if (tc.filled)
        {
            EXPECT_GT ((int) under.getBlue(), (int) blank.getPixelAt (16, 200).getBlue());  // cyan tint
        }
    }
}

TEST (VisualizerPainting, TraceValuesMapToTheSquareRootAxis)
{
    // Full-scale input sits on the top edge of the plot, a quarter halfway.
    auto v = makeVisualizer (Visualizer::waveform);
    v->threshold = 0.01f;  // keep the overlay low and out of the way
    v->capture.prepare (48000.0);
    setTrace (v->capture, std::vector<float> (200, 0.25f), std::vector<float> (200, 1.0f));
    const auto image = render (*v);

    // The sub stroke (violet, 1.5 px) runs along y 13, the input's along 144.
    const auto subLine = image.getPixelAt (300, 13);
    const auto inputLine = image.getPixelAt (300, 144);
    EXPECT_GT ((int) subLine.getRed(), 100);
    EXPECT_GT ((int) inputLine.getGreen(), 150);
    EXPECT_GT ((int) inputLine.getGreen(), (int) inputLine.getRed() + 60);
}

TEST (VisualizerPainting, SpectrumCurvesFillOnlyAboveTheFloor)
{
    struct Case { const char* what; float original, sub; bool filled; };
    const Case cases[] = {
        { "spectra of zeros lie on the bottom edge", 0.0f, 0.0f, false },
        { "-20 dB everywhere", 0.1f, 0.0f, true },
        { "sub only", 0.0f, 0.1f, true },
    };

    auto blankView = makeVisualizer (Visualizer::spectrum);
    const auto blank = render (*blankView);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        auto v = makeVisualizer (Visualizer::spectrum);
        fillSpectra (v->analyser, tc.original, tc.sub);
        const auto image = render (*v);

        // -20 dB is at y 67.7; (300, 200) is well under it.
        EXPECT_EQ (maxChannelDifference (image.getPixelAt (300, 200), blank.getPixelAt (300, 200)) > 4, tc.filled);
    }
}

TEST (VisualizerPainting, HighestFrequencyLabelDependsOnTheSampleRate)
{
    if (! fontsAvailable())
        GTEST_SKIP() << "no typeface installed to draw text with";

    // "20k" is centred on the plot's right edge at 651, in (635, 262, 32, 16).
    // Rows from 268 down stay clear of the "-90" level label beside it.
    const juce::Rectangle<int> region (625, 268, 66, 11);
    const int blankColumn = 693;

    struct Case { double rate; bool labelled; };
    const Case cases[] = { { 44100.0, true }, { 48000.0, true }, { 32000.0, false } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.rate);
        auto v = makeVisualizer (Visualizer::spectrum);
        v->analyser.reset (tc.rate);
        const auto image = render (*v);

        if (tc.labelled)
        {
            EXPECT_GT (markedPixels (image, region, blankColumn), 5);
        }
        else
        {
            EXPECT_EQ (markedPixels (image, region, blankColumn), 0);
        }
    }
}

TEST (VisualizerPainting, LegendsSitAtTheBottomOfEachView)
{
    if (! fontsAvailable())
        GTEST_SKIP() << "no typeface installed to draw text with";

    struct Case { int mode; juce::Rectangle<int> textBox; juce::Rectangle<int> clearOfText; };
    const Case cases[] = {
        // "INPUT" from x 14 at y 284; nothing of the legend right of x 686.
        { Visualizer::waveform, { 14, 284, 40, 18 }, { 688, 280, 8, 22 } },
        // "POST BASS REDUCTION" from x 14 at y 287; "Hz / dBFS" ends by x 685.
        { Visualizer::spectrum, { 14, 287, 140, 15 }, { 688, 280, 8, 22 } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.mode);
        auto v = makeVisualizer (tc.mode);
        const auto image = render (*v);
        EXPECT_GT (markedPixels (image, tc.textBox, 693), 10);
        EXPECT_EQ (markedPixels (image, tc.clearOfText, 693), 0);
    }
}
