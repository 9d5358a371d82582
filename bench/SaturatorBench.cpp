// Cost of the whole audio path per stereo frame at 48 kHz in 512-sample
// blocks, on a kick every 500 ms: with the saturator on (shape 0.2, drive
// 12 dB) and with the clean sine path. Every iteration also times the copy
// that refills the block, the baseline of the same run; the counters give
// the figures and their ratios.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "engine/DravoneAudioProcessor.h"

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int inputSeconds = 4;

    // Kicks at 120 bpm: a falling 150..50 Hz sine, 80 ms decay, on a quiet bed.
    juce::AudioBuffer<float> kickTrack()
    {
        // 48000 × 4 = 192000 frames per channel, so the block loop keeps cycling through the same
        // four seconds.
        const int length = static_cast<int> (rate) * inputSeconds;
        juce::AudioBuffer<float> track (2, length);
        juce::Random random (7);
        double phase = 0.0;

        for (int i = 0; i < length; ++i)
        {
            // Frames since the last kick: i % 24000 restarts every half second.
            const int sinceKick = i % static_cast<int> (rate / 2);
            const double t = sinceKick / rate;
            // Pitch starts at 150 Hz and falls toward 50 Hz with a 30 ms time constant; at t = 30
            // ms it is about 50 + 100 × 0.37 ≈ 87 Hz.
            const double hz = 50.0 + 100.0 * std::exp (-t / 0.03);
            // Phase is kept in cycles and summed from the changing frequency, so the sweep has no
            // jumps.
            phase += hz / rate;

            // Resetting after the increment makes each kick's first sample sin(0) = 0 and every
            // kick identical.
            if (sinceKick == 0)
                phase = 0.0;

            const double kick = std::exp (-t / 0.08) * std::sin (2.0 * juce::MathConstants<double>::pi * phase);
            // Noise within ±0.01, added on the left and subtracted on the right so the channels
            // differ; peaks stay under 0.95 + 0.01.
            const float bed = 0.02f * (random.nextFloat() - 0.5f);
            track.setSample (0, i, static_cast<float> (0.95 * kick) + bed);
            track.setSample (1, i, static_cast<float> (0.9 * kick) - bed);
        }

        return track;
    }

    const juce::AudioBuffer<float>& input()
    {
        // Built once, on the first call, and shared by every Runner; that first call comes in
        // step() before t0, so building the track never falls inside a timed interval.
        static const auto track = kickTrack();
        return track;
    }

    std::unique_ptr<DravoneAudioProcessor> makeProcessor (float shape, float drive)
    {
        auto p = std::make_unique<DravoneAudioProcessor>();

        auto set = [&] (const char* id, float value)
        {
            auto* param = p->parameters.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        };

        set ("shape", shape);
        set ("drive", drive);
        set ("level", 0.5f);
        set ("threshold", 0.5f);
        // The parameters are set first, so the processor is prepared with them already in place.
        p->prepareToPlay (rate, blockSize);
        return p;
    }

    using Clock = std::chrono::steady_clock;

    double seconds (Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double> (to - from).count();
    }

    // One block: refill from the track (the baseline) then process it.
    struct Runner
    {
        // Runner is an aggregate: Runner { makeProcessor (...) } fills only this member and the
        // rest take their defaults, so each Runner starts at frame 0 with zero totals.
        std::unique_ptr<DravoneAudioProcessor> processor;
        juce::AudioBuffer<float> block { 2, blockSize };
        juce::MidiBuffer midi;
        int position = 0;
        double copySeconds = 0.0;
        double processSeconds = 0.0;

        void step()
        {
            const auto& track = input();

            // Only the copy lies between t0 and t1 and only processBlock between t1 and t2; the
            // optimisation barriers come after t2 and stay out of both sums.
            const auto t0 = Clock::now();
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, track, c, position, blockSize);
            const auto t1 = Clock::now();
            processor->processBlock (block, midi);
            const auto t2 = Clock::now();

            benchmark::DoNotOptimize (block.getReadPointer (0));
            benchmark::ClobberMemory();
            copySeconds += seconds (t0, t1);
            processSeconds += seconds (t1, t2);
            // Keeps every block inside the track: the modulus is 192000 − 512 + 1 = 191489, the
            // last start is 191488 (ending exactly at 192000), and the next is 192000 % 191489 =
            // 511, so later passes use shifted offsets.
            position = (position + blockSize) % (track.getNumSamples() - blockSize + 1);
        }
    };

    void reportPerFrame (benchmark::State& state, double secs, const char* name, int64_t blocks)
    {
        // Nanoseconds per frame over all blocks; 10 µs per 512-frame block gives about 19.5 ns.
        state.counters[name] = benchmark::Counter (secs * 1e9 / static_cast<double> (blocks * blockSize));
    }

    void BM_Saturator_ProcessBlockClean (benchmark::State& state)
    {
        Runner clean { makeProcessor (0.0f, 0.0f) };
        double processTotal = 0.0, copyTotal = 0.0;

        for (auto _ : state)
        {
            clean.step();
            // With UseManualTime this value, the processBlock time alone, is what the benchmark
            // reports for the iteration, which is why the accumulators are cleared after each one.
            state.SetIterationTime (clean.processSeconds);
            processTotal += clean.processSeconds;
            copyTotal += clean.copySeconds;
            clean.processSeconds = clean.copySeconds = 0.0;
        }

        const auto blocks = static_cast<int64_t> (state.iterations());
        reportPerFrame (state, processTotal, "ns_clean", blocks);
        reportPerFrame (state, copyTotal, "ns_copy", blocks);
        state.counters["x_copy"] = processTotal / copyTotal;
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    // Times the saturated and the clean processor and the refill copy side
    // by side, so that their ratios come from one run.
    void BM_Saturator_ProcessBlockSaturated (benchmark::State& state)
    {
        // Both Runners start at frame 0 and step in lockstep, so the two processors always get the
        // same block.
        Runner saturated { makeProcessor (0.2f, 12.0f) };
        Runner clean { makeProcessor (0.0f, 0.0f) };
        double saturatedTotal = 0.0, cleanTotal = 0.0, copyTotal = 0.0;

        for (auto _ : state)
        {
            saturated.step();
            clean.step();
            // Only the saturated processBlock sets the reported time; the clean run and both
            // copies happen in the same loop but feed only the counters.
            state.SetIterationTime (saturated.processSeconds);
            saturatedTotal += saturated.processSeconds;
            cleanTotal += clean.processSeconds;
            copyTotal += saturated.copySeconds + clean.copySeconds;
            saturated.processSeconds = clean.processSeconds = 0.0;
            saturated.copySeconds = clean.copySeconds = 0.0;
        }

        const auto blocks = static_cast<int64_t> (state.iterations());
        reportPerFrame (state, saturatedTotal, "ns_saturated", blocks);
        reportPerFrame (state, cleanTotal, "ns_clean", blocks);
        // Each iteration makes two copies, so halving the total gives one copy per block.
        reportPerFrame (state, copyTotal / 2.0, "ns_copy", blocks);
        state.counters["x_clean"] = saturatedTotal / cleanTotal;
        state.counters["x_copy"] = saturatedTotal / (copyTotal / 2.0);
        state.counters["clean_x_copy"] = cleanTotal / (copyTotal / 2.0);
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
}

// MinTime is in seconds of the manual time; registered first, this benchmark runs before the
// clean-only one.
BENCHMARK (BM_Saturator_ProcessBlockSaturated)->UseManualTime()->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (BM_Saturator_ProcessBlockClean)->UseManualTime()->Unit (benchmark::kMicrosecond)->MinTime (1.0);
