// Cost of processBlock at 48 kHz stereo in 512-frame blocks with kicks, for
// each setting that changes the work (saturator, bass reduction, display
// feeds), set against the plainest possible work on the same buffer: copying
// it. Both are timed in the same run, so the ratio holds across machines
// better than the absolute figures do.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <initializer_list>

#include "engine/DravoneAudioProcessor.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int channels = 2;
    constexpr int signalLength = 96000;   // two seconds, a kick every 250 ms

    // A quiet bass line with full-scale 2 ms kicks on it.
    juce::AudioBuffer<float> makeSignal()
    {
        juce::AudioBuffer<float> signal (channels, signalLength);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < signalLength; ++i)
                signal.setSample (c, i, i % 12000 < 96 ? 0.95f
                                                       : 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / sampleRate));

        return signal;
    }

    struct Source
    {
        juce::AudioBuffer<float> signal = makeSignal();
        int position = 0;

        // The next host block, copied into the work buffer.
        void copyNextBlock (juce::AudioBuffer<float>& work)
        {
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, 0, signal, c, position, blockSize);

            position += blockSize;
            if (position + blockSize > signalLength)
                position = 0;
        }
    };

    double copyNanosecondsPerFrame (Source& source, juce::AudioBuffer<float>& work)
    {
        constexpr int rounds = 20000;
        const auto start = std::chrono::steady_clock::now();

        for (int r = 0; r < rounds; ++r)
        {
            source.copyNextBlock (work);
            benchmark::DoNotOptimize (work.getWritePointer (0));
            benchmark::ClobberMemory();
        }

        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / ((double) rounds * blockSize);
    }

    void setRaw (DravoneAudioProcessor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    struct Setting
    {
        const char* id;
        float value;
    };

    // Each block: the copy that brings in the host's audio, then processBlock.
    // The copy alone is timed in the same run as the baseline.
    void processWithKicks (benchmark::State& state, std::initializer_list<Setting> settings, bool editorOpen)
    {
        DravoneAudioProcessor processor;

        for (const auto& setting : settings)
            setRaw (processor, setting.id, setting.value);

        processor.editorOpen = editorOpen;
        processor.prepareToPlay (sampleRate, blockSize);

        Source source;
        juce::AudioBuffer<float> work (channels, blockSize);
        juce::MidiBuffer midi;

        const double copyNs = copyNanosecondsPerFrame (source, work);

        std::int64_t blocks = 0;
        const auto start = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            source.copyNextBlock (work);
            processor.processBlock (work, midi);
            benchmark::DoNotOptimize (work.getReadPointer (0));
            ++blocks;
        }

        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        const double processNs = elapsed.count() / ((double) blocks * blockSize);

        state.SetItemsProcessed (blocks * blockSize);
        state.counters["ns_per_frame"] = processNs;
        state.counters["copy_ns_per_frame"] = copyNs;
        state.counters["ratio_to_copy"] = processNs / copyNs;
    }

    void BM_CopyBlock (benchmark::State& state)
    {
        Source source;
        juce::AudioBuffer<float> work (channels, blockSize);

        for (auto _ : state)
        {
            source.copyNextBlock (work);
            benchmark::DoNotOptimize (work.getWritePointer (0));
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void BM_ProcessBlock_Defaults (benchmark::State& state) { processWithKicks (state, {}, false); }
    void BM_ProcessBlock_Saturated (benchmark::State& state) { processWithKicks (state, { { "shape", 0.2f }, { "drive", 12.0f } }, false); }
    void BM_ProcessBlock_BassReduction60dB (benchmark::State& state) { processWithKicks (state, { { "bassReduce", 60.0f } }, false); }
    void BM_ProcessBlock_EditorOpen (benchmark::State& state) { processWithKicks (state, {}, true); }

    void BM_ProcessBlock_SaturatedReducedEditorOpen (benchmark::State& state)
    {
        processWithKicks (state, { { "bassReduce", 24.0f }, { "shape", 0.2f }, { "drive", 12.0f } }, true);
    }
}

BENCHMARK (BM_CopyBlock);
BENCHMARK (BM_ProcessBlock_Defaults);
BENCHMARK (BM_ProcessBlock_Saturated);
BENCHMARK (BM_ProcessBlock_BassReduction60dB);
BENCHMARK (BM_ProcessBlock_EditorOpen);
BENCHMARK (BM_ProcessBlock_SaturatedReducedEditorOpen);
