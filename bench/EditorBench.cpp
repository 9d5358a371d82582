// The editor's message-thread work: one 33 ms timer tick, one full repaint of
// the window (background, texture, pictures, every knob and the display) and
// the repaint of the display's area that each tick asks for, at scale 1.0 and
// 2.0, with the display in either view; and the first full repaint after the
// scale has changed, which draws the background afresh. Each figure
// comes with a baseline timed in the same run, a plain fill of an image of the
// same size, and their ratio: the ratio holds across machines better than the
// absolute times do.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "DisplaySignals.h"
#include "editor/RasterComponent.h"
#include "engine/DravoneAudioProcessor.h"

namespace
{
    constexpr double benchRate = 48000.0;

    // An open editor over a display that has a hit and both spectra to draw.
    struct OpenEditor
    {
        explicit OpenEditor (int mode)
        {
            processor.prepareToPlay (benchRate, 512);
            raster = std::make_unique<RasterComponent> (processor);
            raster->setBounds (0, 0, RasterComponent::designWidth, RasterComponent::designHeight);

            auto& v = processor.visualizer;
            v.displayMode = mode;

            dravone::bench::fillDisplaySignals (v);
        }

        DravoneAudioProcessor processor;
        std::unique_ptr<RasterComponent> raster;
    };

    double fillNanoseconds (juce::Image& image)
    {
        constexpr int rounds = 200;
        const auto start = std::chrono::steady_clock::now();

        for (int r = 0; r < rounds; ++r)
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff080e13));
            benchmark::ClobberMemory();
        }

        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / rounds;
    }

    void report (benchmark::State& state, double nanoseconds, std::int64_t runs, double baselineNs)
    {
        const double perRun = nanoseconds / (double) runs;
        state.counters["ms"] = perRun * 1.0e-6;
        state.counters["fill_ms"] = baselineNs * 1.0e-6;
        state.counters["ratio_to_fill"] = perRun / baselineNs;
    }

    // One tick: readouts, knob state, threshold, and in the spectrum view one
    // analysis of fresh samples (one new sample is enough to make it
    // transform all three rings). The baseline fills the display's area.
    void tick (benchmark::State& state, int mode)
    {
        OpenEditor editor (mode);
        auto& analyser = editor.processor.visualizer.analyser;

        juce::Image displayArea (juce::Image::ARGB, 700, 306, true);
        const double baselineNs = fillNanoseconds (displayArea);

        float x = 0.0f;
        std::int64_t runs = 0;
        const auto start = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            x = x > 0.5f ? 0.0f : x + 0.001f;
            analyser.pushSample (x, -x, x);
            editor.raster->timerCallback();
            ++runs;
        }

        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        report (state, elapsed.count(), runs, baselineNs);
    }

    void paintWindow (RasterComponent& raster, juce::Image& image, float scale, juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (area);
        raster.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }

    // The window as JUCE paints it at the window's scale: the raster's
    // background, then every child, within `area` (design units). The
    // baseline fills an image of the area's size. The window has been
    // painted once before, as it has by the time a tick repaints.
    void repaint (benchmark::State& state, int mode, float scale, juce::Rectangle<int> area,
                  juce::Image::PixelFormat windowFormat = juce::Image::ARGB)
    {
        OpenEditor editor (mode);
        juce::Image image (windowFormat,
                           juce::roundToInt (RasterComponent::designWidth * scale),
                           juce::roundToInt (RasterComponent::designHeight * scale), true);
        juce::Image areaSized (juce::Image::ARGB,
                               juce::roundToInt ((float) area.getWidth() * scale),
                               juce::roundToInt ((float) area.getHeight() * scale), true);
        const double baselineNs = fillNanoseconds (areaSized);

        paintWindow (*editor.raster, image, scale, { 0, 0, RasterComponent::designWidth, RasterComponent::designHeight });

        std::int64_t runs = 0;
        const auto start = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            paintWindow (*editor.raster, image, scale, area);
            ++runs;
        }

        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        report (state, elapsed.count(), runs, baselineNs);
    }

    // A resize: each run paints the whole window at a scale a step away from
    // the last one, so the background is drawn afresh every time.
    void rescaledRepaint (benchmark::State& state, float scale)
    {
        OpenEditor editor ((int) Visualizer::waveform);
        const float scales[] = { scale, scale - 0.01f };
        const juce::Rectangle<int> whole (0, 0, RasterComponent::designWidth, RasterComponent::designHeight);
        juce::Image image (juce::Image::ARGB,
                           juce::roundToInt (RasterComponent::designWidth * scale),
                           juce::roundToInt (RasterComponent::designHeight * scale), true);
        const double baselineNs = fillNanoseconds (image);

        std::int64_t runs = 0;
        const auto start = std::chrono::steady_clock::now();

        for (auto _ : state)
            paintWindow (*editor.raster, image, scales[runs++ % 2], whole);

        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        report (state, elapsed.count(), runs, baselineNs);
    }

    void fullRepaint (benchmark::State& state, int mode, float scale)
    {
        repaint (state, mode, scale, { 0, 0, RasterComponent::designWidth, RasterComponent::designHeight });
    }

    // The same into an RGB window, the kind that JUCE paints an opaque X11
    // window into.
    void fullRepaintRgb (benchmark::State& state, int mode, float scale)
    {
        repaint (state, mode, scale, { 0, 0, RasterComponent::designWidth, RasterComponent::designHeight }, juce::Image::RGB);
    }

    // What each tick's repaint of the display costs: the display is not
    // opaque, so the background under it is painted again too.
    void displayRepaint (benchmark::State& state, int mode, float scale)
    {
        repaint (state, mode, scale, { 327, 113, 700, 306 });
    }
}

BENCHMARK_CAPTURE (tick, waveform, (int) Visualizer::waveform)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (tick, spectrum, (int) Visualizer::spectrum)->Unit (benchmark::kMicrosecond);

BENCHMARK_CAPTURE (fullRepaint, waveform_scale_1, (int) Visualizer::waveform, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (fullRepaint, spectrum_scale_1, (int) Visualizer::spectrum, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (fullRepaint, waveform_scale_2, (int) Visualizer::waveform, 2.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (fullRepaint, spectrum_scale_2, (int) Visualizer::spectrum, 2.0f)->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (fullRepaintRgb, waveform_scale_2, (int) Visualizer::waveform, 2.0f)->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (rescaledRepaint, scale_1, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (rescaledRepaint, scale_2, 2.0f)->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (displayRepaint, waveform_scale_1, (int) Visualizer::waveform, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (displayRepaint, spectrum_scale_1, (int) Visualizer::spectrum, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (displayRepaint, waveform_scale_2, (int) Visualizer::waveform, 2.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (displayRepaint, spectrum_scale_2, (int) Visualizer::spectrum, 2.0f)->Unit (benchmark::kMillisecond);
