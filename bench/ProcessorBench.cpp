// Cost of processBlock in stereo with a kick every 250 ms, for each setting
// that changes the work (saturator, bass reduction, display feeds), at 48 kHz
// in 512-frame blocks and at 96 kHz in 64-frame blocks, each set against the
// plainest possible work on the same buffers: copying them. Both are timed in
// the same run, so the ratio holds across machines better than the absolute
// figures do.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>

#include "engine/DravoneAudioProcessor.h"

namespace
{
    constexpr int channels = 2;

    struct Format
    {
        double sampleRate;
        int blockSize;
    };

    constexpr Format standard { 48000.0, 512 };
    constexpr Format fastSmall { 96000.0, 64 };

    // Two seconds of a quiet bass line with full-scale 2 ms kicks on it.
    juce::AudioBuffer<float> makeSignal (double sampleRate)
    {
        const int length = (int) (2.0 * sampleRate);
        const int kickInterval = (int) (0.25 * sampleRate);
        const int kickLength = (int) (0.002 * sampleRate);
        juce::AudioBuffer<float> signal (channels, length);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                signal.setSample (c, i, i % kickInterval < kickLength
                                            ? 0.95f
                                            : 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / sampleRate));

        return signal;
    }

    struct Source
    {
        explicit Source (Format f) : format (f), signal (makeSignal (f.sampleRate)) {}

        int blocksPerCycle() const { return signal.getNumSamples() / format.blockSize; }

        // The next host block, copied into the work buffer.
        void copyNextBlock (juce::AudioBuffer<float>& work)
        {
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, 0, signal, c, position, format.blockSize);

            position += format.blockSize;
            if (position + format.blockSize > signal.getNumSamples())
                position = 0;
        }

        Format format;
        juce::AudioBuffer<float> signal;
        int position = 0;
    };

    // The machine is shared, so a cycle may lose its core for a while: each
    // figure is the fastest of many passes over the whole two-second signal
    // (the same audio every time), which such pauses can only slow down.
    struct FastestCycle
    {
        double best = 1.0e300;
        double total = 0.0;
        int cycles = 0;

        template <typename Work>
        void time (int frames, Work&& work)
        {
            const auto start = std::chrono::steady_clock::now();
            work();
            const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
            const double perFrame = elapsed.count() / frames;
            best = std::min (best, perFrame);
            total += perFrame;
            ++cycles;
        }

        double mean() const { return total / std::max (cycles, 1); }
    };

    double copyNanosecondsPerFrame (Source& source, juce::AudioBuffer<float>& work)
    {
        FastestCycle copy;
        const int blocks = source.blocksPerCycle();

        for (int round = 0; round < 200; ++round)
        {
            copy.time (blocks * source.format.blockSize, [&]
            {
                for (int b = 0; b < blocks; ++b)
                {
                    source.copyNextBlock (work);
                    benchmark::DoNotOptimize (work.getWritePointer (0));
                    benchmark::ClobberMemory();
                }
            });
        }

        return copy.best;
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
    void processWithKicks (benchmark::State& state, Format format, std::initializer_list<Setting> settings, bool editorOpen)
    {
        DravoneAudioProcessor processor;

        for (const auto& setting : settings)
            setRaw (processor, setting.id, setting.value);

        processor.editorOpen = editorOpen;
        processor.prepareToPlay (format.sampleRate, format.blockSize);

        Source source (format);
        juce::AudioBuffer<float> work (channels, format.blockSize);
        juce::MidiBuffer midi;

        const double copyNs = copyNanosecondsPerFrame (source, work);
        const int blocks = source.blocksPerCycle();
        FastestCycle process;

        for (auto _ : state)
        {
            process.time (blocks * format.blockSize, [&]
            {
                for (int b = 0; b < blocks; ++b)
                {
                    source.copyNextBlock (work);
                    processor.processBlock (work, midi);
                    benchmark::DoNotOptimize (work.getReadPointer (0));
                }
            });
        }

        state.SetItemsProcessed (state.iterations() * blocks * format.blockSize);
        state.counters["ns_per_frame"] = process.best;
        state.counters["mean_ns_per_frame"] = process.mean();
        state.counters["copy_ns_per_frame"] = copyNs;
        state.counters["ratio_to_copy"] = process.best / copyNs;
    }

    void copyBlocks (benchmark::State& state, Format format)
    {
        Source source (format);
        juce::AudioBuffer<float> work (channels, format.blockSize);

        for (auto _ : state)
        {
            source.copyNextBlock (work);
            benchmark::DoNotOptimize (work.getWritePointer (0));
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * format.blockSize);
    }

    const std::initializer_list<Setting> saturated { { "shape", 0.2f }, { "drive", 12.0f } };
    const std::initializer_list<Setting> fullReduction { { "bassReduce", 60.0f } };
    const std::initializer_list<Setting> everything { { "bassReduce", 24.0f }, { "shape", 0.2f }, { "drive", 12.0f } };
}

BENCHMARK_CAPTURE (copyBlocks, 48k_512, standard);
BENCHMARK_CAPTURE (processWithKicks, Defaults_48k_512, standard, {}, false);
BENCHMARK_CAPTURE (processWithKicks, Saturated_48k_512, standard, saturated, false);
BENCHMARK_CAPTURE (processWithKicks, BassReduction60dB_48k_512, standard, fullReduction, false);
BENCHMARK_CAPTURE (processWithKicks, EditorOpen_48k_512, standard, {}, true);
BENCHMARK_CAPTURE (processWithKicks, SaturatedReducedEditorOpen_48k_512, standard, everything, true);

BENCHMARK_CAPTURE (copyBlocks, 96k_64, fastSmall);
BENCHMARK_CAPTURE (processWithKicks, Defaults_96k_64, fastSmall, {}, false);
BENCHMARK_CAPTURE (processWithKicks, Saturated_96k_64, fastSmall, saturated, false);
BENCHMARK_CAPTURE (processWithKicks, BassReduction60dB_96k_64, fastSmall, fullReduction, false);
BENCHMARK_CAPTURE (processWithKicks, EditorOpen_96k_64, fastSmall, {}, true);
BENCHMARK_CAPTURE (processWithKicks, SaturatedReducedEditorOpen_96k_64, fastSmall, everything, true);
