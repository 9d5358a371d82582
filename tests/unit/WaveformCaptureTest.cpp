#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

#include "display/WaveformCapture.h"

namespace
{
    int headerCount (const WaveformCapture& c) { return (int) (c.header.load() & 0xffffffffu); }
    std::uint32_t headerOnset (const WaveformCapture& c) { return (std::uint32_t) (c.header.load() >> 32); }

    void pushRepeated (WaveformCapture& c, int samples, float level, float sub = 0.0f)
    {
        for (int i = 0; i < samples; ++i)
            c.push (level, sub);
    }

    // The capture is a few kilobytes; keep it off the test's stack.
    std::unique_ptr<WaveformCapture> preparedCapture (double sampleRate)
    {
        auto c = std::make_unique<WaveformCapture>();
        c->prepare (sampleRate);
        return c;
    }
}

TEST (WaveformCapture, PrepareDerivesLengthsFromTheSampleRate)
{
    struct Case { double rate; int perPoint; int holdoff; };
    const Case cases[] = {
        { 44100.0, 221, 3308 },  // 220.5 and 3307.5 round away from zero
        { 48000.0, 240, 3600 },
        { 96000.0, 480, 7200 },
        { 8000.0, 40, 600 },
        { 50.0, 1, 4 },          // 0.25 samples per point still folds one sample
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.rate);
        auto c = preparedCapture (tc.rate);
        EXPECT_EQ (c->samplesPerPoint, tc.perPoint);
        EXPECT_EQ (c->holdoffLength, tc.holdoff);
        EXPECT_DOUBLE_EQ (c->envelopeDecay, std::exp (-1.0 / (tc.rate * 0.06)));
        EXPECT_FALSE (c->capturing);
        EXPECT_EQ (headerCount (*c), 0);
    }
}

TEST (WaveformCapture, PointsFillAtTheRateOfTheSampleRateAndStopAt200)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto c = preparedCapture (rate);
        const int perPoint = c->samplesPerPoint;

        // The onset sample is the first sample of the first point.
        pushRepeated (*c, perPoint - 1, 0.5f);
        EXPECT_EQ (headerCount (*c), 0);
        EXPECT_EQ (c->readTrace().count, 0);

        c->push (0.5f, 0.0f);
        EXPECT_EQ (headerCount (*c), 1);

        pushRepeated (*c, 199 * perPoint - 1, 0.5f);
        EXPECT_EQ (headerCount (*c), 199);
        c->push (0.5f, 0.0f);
        EXPECT_EQ (headerCount (*c), 200);

        // A full trace is 200 points (44200 samples at 44.1 kHz, 48000 at 48 kHz);
        // after that nothing accumulates until the next onset.
        pushRepeated (*c, 5 * perPoint, 0.5f);
        EXPECT_EQ (headerCount (*c), 200);
        EXPECT_EQ (c->numPoints, 200);
        EXPECT_EQ (c->samplesInPoint, 0);
        EXPECT_EQ (c->readTrace().count, 200);
    }
}

TEST (WaveformCapture, PointsHoldThePeaksOfTheirOwnSamples)
{
    auto c = preparedCapture (48000.0);

    // Point 0: input peaks at 0.9 (at its very first sample), sub at -0.7.
    // Point 1: smaller values only, so the peaks must have been cleared.
    c->push (0.9f, 0.1f);
    for (int i = 1; i < 240; ++i)
        c->push (i == 100 ? -0.3f : 0.2f, i == 17 ? -0.7f : 0.05f);

    for (int i = 0; i < 240; ++i)
        c->push (i == 239 ? 0.25f : 0.1f, i == 0 ? 0.04f : -0.02f);

    const auto t = c->readTrace();
    ASSERT_EQ (t.count, 2);
    EXPECT_FLOAT_EQ (t.input[0], 0.9f);
    EXPECT_FLOAT_EQ (t.sub[0], 0.7f);
    EXPECT_FLOAT_EQ (t.input[1], 0.25f);
    EXPECT_FLOAT_EQ (t.sub[1], 0.04f);
}

TEST (WaveformCapture, OnsetRule)
{
    // First hit at sample 0 of a prepared 48 kHz capture; a second one
    // `gap` samples later. The hold-off is 3600 samples (75 ms) and the
    // envelope falls by e every 60 ms.
    struct Case { const char* what; float first; int gap; float second; int expectedOnsets; };
    const Case cases[] = {
        { "below the floor nothing starts", 0.00049f, 4000, 0.00049f, 0 },
        { "just above the floor starts a trace", 0.0006f, 0, 0.0f, 1 },
        { "second kick 50 ms later falls in the hold-off", 1.0f, 2400, 1.0f, 1 },
        { "one sample before the hold-off ends", 1.0f, 3599, 1.0f, 1 },
        { "exactly when the hold-off ends", 1.0f, 3600, 1.0f, 2 },
        { "80 ms later above 1.7 x envelope", 1.0f, 3840, 0.45f, 2 },
        { "80 ms later within 1.7 x envelope", 1.0f, 3840, 0.44f, 1 },
        { "a quiet hit after a long silence", 1.0f, 48000, 0.001f, 2 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        auto c = preparedCapture (48000.0);
        const auto startOnset = c->onsetId;

        c->push (tc.first, 0.0f);
        if (tc.gap > 0)
        {
            pushRepeated (*c, tc.gap - 1, 0.0f);
            c->push (tc.second, 0.0f);
        }
        pushRepeated (*c, 10, 0.0f);

        EXPECT_EQ ((int) (c->onsetId - startOnset), tc.expectedOnsets);
        EXPECT_EQ (headerOnset (*c), c->onsetId);
    }
}

TEST (WaveformCapture, SlowlyRisingInputStartsOnlyOneTrace)
{
    auto c = preparedCapture (48000.0);
    const auto startOnset = c->onsetId;

    // From 0.001 to 1 over one second: every step is far below a factor 1.7.
    for (int i = 0; i < 48000; ++i)
        c->push (0.001f + 0.999f * (float) i / 47999.0f, 0.0f);

    EXPECT_EQ (c->onsetId - startOnset, 1u);
    EXPECT_EQ (c->readTrace().count, 200);
}

TEST (WaveformCapture, QuietInputLeavesThePreviousTrace)
{
    auto c = preparedCapture (48000.0);
    c->push (0.8f, 0.3f);
    pushRepeated (*c, 240 * 10 - 1, 0.0f);
    const auto before = c->readTrace();
    ASSERT_EQ (before.count, 10);

    // Far below the floor for two seconds: the trace keeps growing to its end
    // but no new onset replaces it.
    const auto onset = c->onsetId;
    pushRepeated (*c, 96000, 0.0004f, 0.0f);

    const auto after = c->readTrace();
    EXPECT_EQ (c->onsetId, onset);
    ASSERT_EQ (after.count, 200);
    EXPECT_FLOAT_EQ (after.input[0], 0.8f);
    EXPECT_FLOAT_EQ (after.sub[0], 0.3f);
}

TEST (WaveformCapture, NewOnsetOrPreparationEmptiesTheVisibleTrace)
{
    auto c = preparedCapture (48000.0);
    c->push (1.0f, 0.0f);
    pushRepeated (*c, 240 * 20, 0.0f);
    ASSERT_EQ (c->readTrace().count, 20);

    // A new onset restarts from point 0.
    c->push (1.0f, 0.0f);
    EXPECT_EQ (c->readTrace().count, 0);
    pushRepeated (*c, 239, 0.0f);
    EXPECT_EQ (c->readTrace().count, 1);

    // A preparation hides the old entries (they keep their old tags) and
    // waits for the next onset before capturing again.
    c->prepare (44100.0);
    EXPECT_EQ (c->readTrace().count, 0);
    pushRepeated (*c, 1000, 0.0f);
    EXPECT_EQ (c->readTrace().count, 0);
    EXPECT_FALSE (c->capturing);
}

TEST (WaveformCapture, OnsetNumberWrapsWithoutBreakingTags)
{
    auto c = preparedCapture (48000.0);
    c->onsetId = 0xffffffffu;

    c->push (1.0f, 0.5f);
    pushRepeated (*c, 239, 0.0f);

    EXPECT_EQ (c->onsetId, 0u);
    EXPECT_EQ (c->header.load(), WaveformCapture::makeHeader (0, 1));
    const auto t = c->readTrace();
    ASSERT_EQ (t.count, 1);
    EXPECT_FLOAT_EQ (t.input[0], 1.0f);
    EXPECT_FLOAT_EQ (t.sub[0], 0.5f);
}

TEST (WaveformCapture, ReaderDropsATraceThatANewerOnsetOverwrote)
{
    // Each case leaves the capture as a reader would find it after loading the
    // header of onset k with 10 points and then being overtaken by the writer.
    enum class Overtake { none, newOnsetFirstPoint, rowZeroOnlyAtFirstIndex, rowOneOnlyAtLastIndex, preparation };
    struct Case { const char* what; Overtake overtake; int expectedCount; };
    const Case cases[] = {
        { "entries still of onset k", Overtake::none, 10 },
        { "onset k + 1 rewrote point 0", Overtake::newOnsetFirstPoint, 0 },
        { "only the input row of point 0 is newer", Overtake::rowZeroOnlyAtFirstIndex, 0 },
        { "only the sub row of the last point is newer", Overtake::rowOneOnlyAtLastIndex, 0 },
        { "preparation and a new onset after it", Overtake::preparation, 0 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        auto c = preparedCapture (48000.0);
        c->push (1.0f, 0.25f);
        pushRepeated (*c, 240 * 10 - 1, 0.0f);

        const auto headerSeenByReader = c->header.load();
        ASSERT_EQ (headerSeenByReader & 0xffffffffu, 10u);

        switch (tc.overtake)
        {
            case Overtake::none:
                break;
            case Overtake::newOnsetFirstPoint:
                pushRepeated (*c, 4000, 0.0f);  // past the hold-off
                c->push (1.0f, 0.0f);
                pushRepeated (*c, 239, 0.0f);
                break;
            case Overtake::rowZeroOnlyAtFirstIndex:
                c->points[0][0].store (WaveformCapture::makeTag (c->onsetId + 1, 0.1f));
                break;
            case Overtake::rowOneOnlyAtLastIndex:
                c->points[1][9].store (WaveformCapture::makeTag (c->onsetId + 1, 0.1f));
                break;
            case Overtake::preparation:
                c->prepare (48000.0);
                c->push (1.0f, 0.0f);
                pushRepeated (*c, 239, 0.0f);
                break;
        }

        c->header.store (headerSeenByReader);
        const auto t = c->readTrace();
        EXPECT_EQ (t.count, tc.expectedCount);

        if (tc.expectedCount > 0)
        {
            EXPECT_FLOAT_EQ (t.input[0], 1.0f);
            EXPECT_FLOAT_EQ (t.sub[0], 0.25f);
        }
    }
}

// The writer starts captures of random lengths, and occasionally prepares, while
// a reader keeps reading. Every sub value encodes its capture and point, so a
// trace that mixes points of two captures, or shows a point out of place, is
// caught.
TEST (WaveformCaptureStress, ReaderNeverAcceptsAMixedTrace)
{
    auto c = preparedCapture (1000.0);  // 5 samples per point, 75-sample hold-off
    const int perPoint = c->samplesPerPoint;
    ASSERT_EQ (perPoint, 5);

    std::atomic<bool> stop { false };
    std::atomic<long> capturesWritten { 0 };

    std::thread writer ([&] {
        std::mt19937 rng (1234);
        std::uniform_int_distribution<int> length (c->holdoffLength, 1100);
        int serial = 0;

        while (! stop.load (std::memory_order_relaxed))
        {
            if (serial % 97 == 96)
                c->prepare (1000.0);

            serial = (serial + 1) % 4096;
            const int samples = length (rng);

            for (int s = 0; s < samples; ++s)
            {
                // Point index s / perPoint of capture `serial`, exact in float.
                const float code = (float) (serial * 256 + std::min (s / perPoint, 255) + 1);
                c->push (s == 0 ? 1.0f : 0.0f, code);
            }

            capturesWritten.fetch_add (1, std::memory_order_relaxed);
        }
    });

    long tracesSeen = 0;
    long failures = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (700);

    while (std::chrono::steady_clock::now() < end && failures == 0)
    {
        const auto t = c->readTrace();

        if (t.count < 0 || t.count > WaveformCapture::maxPoints)
            ++failures;

        if (t.count == 0)
            continue;

        ++tracesSeen;
        const int base = (int) t.sub[0];

        if ((base - 1) % 256 != 0 || t.input[0] != 1.0f)
            ++failures;

        for (int i = 1; i < t.count; ++i)
            if (t.sub[(size_t) i] != (float) (base + i) || t.input[(size_t) i] != 0.0f)
                ++failures;
    }

    stop = true;
    writer.join();

    EXPECT_EQ (failures, 0);
    EXPECT_GT (tracesSeen, 0);
    EXPECT_GT (capturesWritten.load(), 1);
}
