#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

#include "display/SpectrumAnalyser.h"

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // About 200 kB of rings and work buffers: keep it on the heap.
    std::unique_ptr<SpectrumAnalyser> makeAnalyser (double sampleRate = 44100.0)
    {
        auto a = std::make_unique<SpectrumAnalyser>();
        a->reset (sampleRate);
        return a;
    }

    // A full-scale sine exactly on `bin` into the channels selected by the gains.
    void pushBinSine (SpectrumAnalyser& a, int bin, int samples, float g0, float g1, float gSub,
                      std::uint64_t phaseStart = 0)
    {
        for (int i = 0; i < samples; ++i)
        {
            const auto n = (double) (phaseStart + (std::uint64_t) i);
            const float s = (float) std::sin (twoPi * bin * n / SpectrumAnalyser::fftSize);
            a.pushSample (g0 * s, g1 * s, gSub * s);
        }
    }

    void pushSilence (SpectrumAnalyser& a, int samples)
    {
        for (int i = 0; i < samples; ++i)
            a.pushSample (0.0f, 0.0f, 0.0f);
    }

    bool allZero (const std::array<float, SpectrumAnalyser::numBins>& s)
    {
        return std::all_of (s.begin(), s.end(), [] (float v) { return v == 0.0f; });
    }
}

TEST (SpectrumAnalyser, SineOnABinReadsAboutOneAtThatBin)
{
    // The Hann window sums to 2047.5; half of that times 1/1024 is 0.9998.
    struct Case { const char* what; float g0, g1, gSub; float expectOriginal, expectSub; };
    const Case cases[] = {
        { "sine in channel 0", 1.0f, 0.0f, 0.5f, 0.9998f, 0.4999f },
        { "sine in channel 1 only: the louder channel wins", 0.0f, 1.0f, 0.0f, 0.9998f, 0.0f },
        { "both channels, the louder one counts", 0.25f, 1.0f, 1.0f, 0.9998f, 0.9998f },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        auto a = makeAnalyser();
        pushBinSine (*a, 100, SpectrumAnalyser::fftSize, tc.g0, tc.g1, tc.gSub);
        a->update();

        EXPECT_NEAR (a->originalSpectrum[100], tc.expectOriginal, 2e-4f);
        EXPECT_NEAR (a->subSpectrum[100], tc.expectSub, 2e-4f);

        // The window's leakage reaches only the neighbouring bins.
        EXPECT_NEAR (a->originalSpectrum[99], 0.5f * tc.expectOriginal, 2e-4f);
        EXPECT_LT (a->originalSpectrum[103], 1e-4f);
        EXPECT_LT (a->originalSpectrum[10], 1e-4f);
    }
}

TEST (SpectrumAnalyser, CopiesTheNewest4096SamplesAcrossTheRingsEnd)
{
    auto a = makeAnalyser();

    // 5000 samples of noise, then the sine: its 4096 samples occupy slots
    // 5000..8191 and 0..903, so a wrong slot mapping shows at once.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < 5000; ++i)
        a->pushSample (noise (rng), noise (rng), noise (rng));

    pushBinSine (*a, 300, SpectrumAnalyser::fftSize, 1.0f, 1.0f, 1.0f);
    ASSERT_EQ (a->publishedCount.load(), 9096u);

    a->update();
    EXPECT_NEAR (a->originalSpectrum[300], 0.9998f, 2e-4f);
    EXPECT_NEAR (a->subSpectrum[300], 0.9998f, 2e-4f);
    EXPECT_LT (a->subSpectrum[1000], 1e-4f);
}

TEST (SpectrumAnalyser, HeldPeaksFallBy085WithoutNewData)
{
    auto a = makeAnalyser();
    pushBinSine (*a, 64, SpectrumAnalyser::fftSize, 1.0f, 1.0f, 1.0f);
    a->update();

    const auto original = a->originalSpectrum;
    const auto sub = a->subSpectrum;

    // Three calls with nothing new: exactly 0.85 per call.
    a->update();
    a->update();
    a->update();

    for (int b = 0; b < SpectrumAnalyser::numBins; ++b)
    {
        EXPECT_EQ (a->originalSpectrum[(size_t) b], original[(size_t) b] * 0.85f * 0.85f * 0.85f) << b;
        EXPECT_EQ (a->subSpectrum[(size_t) b], sub[(size_t) b] * 0.85f * 0.85f * 0.85f) << b;
    }
}

TEST (SpectrumAnalyser, LoudBlockThenSilenceDecaysTheHeldPeak)
{
    auto a = makeAnalyser();
    pushBinSine (*a, 200, SpectrumAnalyser::fftSize, 1.0f, 1.0f, 1.0f);
    a->update();
    const float held = a->originalSpectrum[200];
    ASSERT_GT (held, 0.99f);

    // New silent data is analysed, but the held value only falls by 0.85.
    pushSilence (*a, SpectrumAnalyser::fftSize);
    a->update();
    EXPECT_FLOAT_EQ (a->originalSpectrum[200], held * 0.85f);

    pushSilence (*a, 100);
    a->update();
    EXPECT_FLOAT_EQ (a->originalSpectrum[200], held * 0.85f * 0.85f);
}

TEST (SpectrumAnalyser, NothingIsAnalysedBefore4096Samples)
{
    auto a = makeAnalyser();
    pushBinSine (*a, 100, SpectrumAnalyser::fftSize - 1, 1.0f, 1.0f, 1.0f);
    a->update();
    EXPECT_TRUE (allZero (a->originalSpectrum));
    EXPECT_TRUE (allZero (a->subSpectrum));

    pushBinSine (*a, 100, 1, 1.0f, 1.0f, 1.0f, SpectrumAnalyser::fftSize - 1);
    a->update();
    EXPECT_NEAR (a->originalSpectrum[100], 0.9998f, 2e-4f);
}

TEST (SpectrumAnalyser, ResetIsNoticedAndClearsTheSpectra)
{
    auto a = makeAnalyser();
    pushBinSine (*a, 100, SpectrumAnalyser::fftSize, 1.0f, 1.0f, 1.0f);
    a->update();
    ASSERT_GT (a->originalSpectrum[100], 0.9f);

    // The rings still hold the sine, but they belong to the old stream.
    a->reset (48000.0);
    EXPECT_EQ (a->sampleRate.load(), 48000.0);
    EXPECT_EQ (a->publishedCount.load(), 0u);
    EXPECT_EQ (a->sequence.load() % 2, 0u);

    a->update();
    EXPECT_TRUE (allZero (a->originalSpectrum));
    EXPECT_TRUE (allZero (a->subSpectrum));
    EXPECT_EQ (a->lastProcessedCount, 0u);

    // Fresh data after the reset is analysed as usual.
    pushBinSine (*a, 50, SpectrumAnalyser::fftSize, 1.0f, 0.0f, 0.0f);
    a->update();
    EXPECT_NEAR (a->originalSpectrum[50], 0.9998f, 2e-4f);
    EXPECT_LT (a->originalSpectrum[100], 1e-4f);
}

TEST (SpectrumAnalyser, UpdateDuringAResetChangesNothing)
{
    auto a = makeAnalyser();
    pushBinSine (*a, 100, SpectrumAnalyser::fftSize, 1.0f, 1.0f, 1.0f);
    a->update();
    const auto held = a->originalSpectrum;

    // As if the reader ran between the two halves of a reset: no decay either.
    a->sequence.fetch_add (1);
    a->update();
    EXPECT_EQ (a->originalSpectrum, held);

    // The reset's second half; the next update notices it and clears.
    a->writeCount = 0;
    a->publishedCount = 0;
    a->sequence.fetch_add (1);
    a->update();
    EXPECT_TRUE (allZero (a->originalSpectrum));
    EXPECT_TRUE (allZero (a->subSpectrum));
}

// A writer pushes numbered samples (and now and then resets, as a host that
// re-prepares) while the reader updates. Whenever an update accepts a copy, the
// snapshot must hold exactly the samples n - 4096 .. n - 1 of the current
// stream: a sample overwritten during the copy, or left from before a reset,
// would show up with the wrong number.
TEST (SpectrumAnalyserStress, AcceptedSnapshotsHoldOnlyTheirOwnSamples)
{
    auto a = makeAnalyser();
    constexpr std::uint64_t mask = 0xffffff;  // numbers stay exact in float

    std::atomic<bool> stop { false };

    std::thread writer ([&] {
        std::mt19937 rng (99);
        std::uniform_int_distribution<int> burst (1, 6000);
        std::uint64_t n = 0;
        int bursts = 0;

        while (! stop.load (std::memory_order_relaxed))
        {
            if (++bursts % 50 == 0)
            {
                a->reset (bursts % 100 == 0 ? 48000.0 : 44100.0);
                n = 0;
            }

            for (int i = burst (rng); i > 0; --i, ++n)
            {
                const float code = (float) (n & mask);
                a->pushSample (code, -code, code + 0.5f);
            }

            std::this_thread::yield();
        }
    });

    long accepted = 0;
    long failures = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (700);

    while (std::chrono::steady_clock::now() < end && failures == 0)
    {
        const auto before = a->lastProcessedCount;
        const auto sequenceBefore = a->lastSequence;
        a->update();

        const auto n = a->lastProcessedCount;

        if (n == 0 || (n == before && a->lastSequence == sequenceBefore))
            continue;

        ++accepted;

        for (std::uint64_t i = 0; i < (std::uint64_t) SpectrumAnalyser::fftSize; ++i)
        {
            const float code = (float) ((n - (std::uint64_t) SpectrumAnalyser::fftSize + i) & mask);

            if (a->snapshot[0][i] != code || a->snapshot[1][i] != -code || a->snapshot[2][i] != code + 0.5f)
            {
                ++failures;
                break;
            }
        }
    }

    stop = true;
    writer.join();

    EXPECT_EQ (failures, 0);
    EXPECT_GT (accepted, 0);
}
