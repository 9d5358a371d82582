// Cost of the bass-reduction filter inside the whole block loop: stereo,
// 48 kHz, 512-frame blocks, full reduction (60 dB, the three sections always
// running) against the clean path (0 dB, bit-exact bypass) and against a
// plain copy of the same block as the floor. Every iteration refills the
// block from the same input, so all three do that copy; compare the
// per_frame figures of one run with each other, never across machines.

#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/DravoneAudioProcessor.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numChannels = 2;

    // A low tone under broadband noise, a little different on each channel.
    juce::AudioBuffer<float> makeInput()
    {
        juce::AudioBuffer<float> input (numChannels, blockSize);
        juce::Random random (42);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, 0.4f * std::sin (2.0f * 3.14159265f * 55.0f * (float) (i + c) / (float) sampleRate)
                                           + 0.1f * (random.nextFloat() * 2.0f - 1.0f));

        return input;
    }

    void refill (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& input)
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, input, c, 0, blockSize);
    }

    void reportPerFrame (benchmark::State& state)
    {
        // Seconds per sample frame, shown with an SI prefix (e.g. "20.3ns").
        state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void processBlockWithReduction (benchmark::State& state, float reductionDb)
    {
        DravoneAudioProcessor processor;
        auto* reduce = processor.parameters.getParameter ("bassReduce");
        reduce->setValueNotifyingHost (reduce->convertTo0to1 (reductionDb));
        processor.prepareToPlay (sampleRate, blockSize);

        const auto input = makeInput();
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            refill (buffer, input);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getWritePointer (0));
            benchmark::DoNotOptimize (buffer.getWritePointer (1));
            benchmark::ClobberMemory();
        }

        reportPerFrame (state);
    }
}

static void BassReductionBaselineCopy (benchmark::State& state)
{
    const auto input = makeInput();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (auto _ : state)
    {
        refill (buffer, input);
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
        benchmark::DoNotOptimize (buffer.getWritePointer (1));
        benchmark::ClobberMemory();
    }

    reportPerFrame (state);
}
BENCHMARK (BassReductionBaselineCopy);

static void BassReductionProcessBlockClean (benchmark::State& state) { processBlockWithReduction (state, 0.0f); }
BENCHMARK (BassReductionProcessBlockClean);

static void BassReductionProcessBlockFull (benchmark::State& state) { processBlockWithReduction (state, 60.0f); }
BENCHMARK (BassReductionProcessBlockFull);
