// What the display costs: the block loop with and without the display feeds
// (beside a plain copy of the same block as the floor), and the message
// thread's share of each 33 ms timer tick (one spectrum analysis and one
// paint of either view at the editor's 700 x 306).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "display/Visualizer.h"
#include "engine/DravoneAudioProcessor.h"

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 512;

    // One second of kick-like bursts every 250 ms over a quiet tone, so the
    // capture keeps finding onsets and the sub keeps being triggered.
    juce::AudioBuffer<float> makeSource()
    {
        juce::AudioBuffer<float> source (2, 48000);

        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const auto inBeat = (double) (i % 12000);
            const auto kick = inBeat < 2400.0 ? 0.95 * std::exp (-inBeat / 600.0) * std::sin (inBeat * 0.012) : 0.0;
            const auto value = (float) (kick + 0.05 * std::sin ((double) i * 0.03));
            source.setSample (0, i, value);
            source.setSample (1, i, value);
        }

        return source;
    }

    // Copies the next block of the looping source into buffer.
    void nextBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& buffer, int& position)
    {
        if (position + benchBlock > source.getNumSamples())
            position = 0;

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, position, benchBlock);

        position += benchBlock;
    }

    void processBlocks (benchmark::State& state, bool editorOpen)
    {
        auto processor = std::make_unique<DravoneAudioProcessor>();
        processor->prepareToPlay (benchRate, benchBlock);
        processor->editorOpen = editorOpen;

        const auto source = makeSource();
        juce::AudioBuffer<float> buffer (2, benchBlock);
        juce::MidiBuffer midi;
        int position = 0;

        for (auto _ : state)
        {
            nextBlock (source, buffer, position);
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * benchBlock);
    }

    void fillDisplay (Visualizer& v)
    {
        v.setSize (700, 306);
        v.capture.prepare (benchRate);
        v.analyser.reset (benchRate);

        for (int i = 0; i < 48000; ++i)
        {
            const auto env = std::exp (-(double) i / 4000.0);
            v.capture.push ((float) (std::abs (std::sin (i * 0.01)) * env), (float) (0.6 * std::sin (i * 0.006) * env));
        }

        for (int i = 0; i < SpectrumAnalyser::ringSize; ++i)
            v.analyser.pushSample ((float) (0.5 * std::sin (i * 0.05)), (float) (0.3 * std::sin (i * 0.2)),
                                   (float) (0.8 * std::sin (i * 0.0078)));

        v.analyser.update();
    }
}

// The floor: bringing the block in, as every processBlock iteration does.
static void BM_DisplayFeed_PlainCopy (benchmark::State& state)
{
    const auto source = makeSource();
    juce::AudioBuffer<float> buffer (2, benchBlock);
    int position = 0;

    for (auto _ : state)
    {
        nextBlock (source, buffer, position);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * benchBlock);
}
BENCHMARK (BM_DisplayFeed_PlainCopy);

static void BM_DisplayFeed_ProcessBlockEditorClosed (benchmark::State& state) { processBlocks (state, false); }
BENCHMARK (BM_DisplayFeed_ProcessBlockEditorClosed);

static void BM_DisplayFeed_ProcessBlockEditorOpen (benchmark::State& state) { processBlocks (state, true); }
BENCHMARK (BM_DisplayFeed_ProcessBlockEditorOpen);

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
