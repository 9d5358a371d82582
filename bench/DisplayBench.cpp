// The message thread's share of each 33 ms timer tick: one spectrum analysis
// and one paint of either view at the editor's 700 x 306. (What the display
// feeds cost the block loop is measured with the other block benchmarks.)

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "DisplaySignals.h"
#include "display/Visualizer.h"

namespace
{
    constexpr double benchRate = 48000.0;

    void fillDisplay (Visualizer& v)
    {
        v.setSize (700, 306);
        v.capture.prepare (benchRate);
        v.analyser.reset (benchRate);

        dravone::bench::fillDisplaySignals (v);
    }
}

// One timer tick's analysis with fresh data (one new sample is enough to make
// it transform all three rings rather than only decay).
static void BM_Display_SpectrumUpdate (benchmark::State& state)
{
    auto v = std::make_unique<Visualizer>();
    fillDisplay (*v);
    float x = 0.0f;

    for (auto _ : state)
    {
        x = x > 0.5f ? 0.0f : x + 0.001f;
        v->analyser.pushSample (x, -x, x);
        v->analyser.update();
        benchmark::DoNotOptimize (v->analyser.originalSpectrum.data());
    }
}
BENCHMARK (BM_Display_SpectrumUpdate)->Unit (benchmark::kMicrosecond);

static void paintView (benchmark::State& state, int mode)
{
    auto v = std::make_unique<Visualizer>();
    fillDisplay (*v);
    v->displayMode = mode;
    juce::Image image (juce::Image::ARGB, 700, 306, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        v->paint (g);
        benchmark::ClobberMemory();
    }
}

// Baseline for the paints: clearing the same image.
static void BM_Display_PaintBaselineFill (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 700, 306, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff142129));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_Display_PaintBaselineFill)->Unit (benchmark::kMicrosecond);

static void BM_Display_PaintWaveform (benchmark::State& state) { paintView (state, Visualizer::waveform); }
BENCHMARK (BM_Display_PaintWaveform)->Unit (benchmark::kMicrosecond);

static void BM_Display_PaintSpectrum (benchmark::State& state) { paintView (state, Visualizer::spectrum); }
BENCHMARK (BM_Display_PaintSpectrum)->Unit (benchmark::kMicrosecond);
