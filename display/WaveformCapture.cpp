/*
 * Turns a per-sample stream into onset-triggered peak traces. push detects an onset from a
 * decaying peak envelope with a holdoff, then keeps the largest absolute input and sub values over
 * samplesPerPoint samples per point. Each finished point is stored as two tagged entries before
 * the header is released; readTrace acquires the header and checks every tag. prepare sets the
 * rate-dependent lengths and must run before push.
 */
#include "display/WaveformCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    std::uint32_t floatBits (float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    float floatFromBits (std::uint32_t bits) noexcept
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // At 44100 Hz a 5 ms point is 220.5 samples, which rounds to 221; the floor of 1 keeps a point
    // from needing zero samples.
    int samplesFor (double sampleRate, double seconds) noexcept
    {
        // lround takes halves away from zero.
        return static_cast<int> (std::max (1L, std::lround (sampleRate * seconds)));
    }
}

WaveformCapture::WaveformCapture() noexcept
{
    for (auto& row : points)
        for (auto& entry : row)
            entry.store (0, std::memory_order_relaxed);
}

std::uint64_t WaveformCapture::makeTag (std::uint32_t onset, float value) noexcept
{
    return (static_cast<std::uint64_t> (onset) << 32) | floatBits (value);
}

std::uint64_t WaveformCapture::makeHeader (std::uint32_t onset, int count) noexcept
{
    return (static_cast<std::uint64_t> (onset) << 32) | static_cast<std::uint32_t> (count);
}

void WaveformCapture::publishEmptyCapture() noexcept
{
    ++onsetId;
    peakInput = 0.0f;
    peakSub = 0.0f;
    samplesInPoint = 0;
    numPoints = 0;

    // The old entries keep the old onset number, so no reader can take them
    // for this capture; only the header needs to move.
    header.store (makeHeader (onsetId, 0), std::memory_order_release);
}

void WaveformCapture::push (float inputLevel, float subSample) noexcept
{
    if (holdoff > 0)
        --holdoff;

    const float a = std::abs (inputLevel);
    const double d = static_cast<double> (a);

    // The envelope compared here is still last sample's.
    if (holdoff == 0 && d > onsetFloor && (envelope <= onsetFloor || d > onsetRatio * envelope))
    {
        holdoff = holdoffLength;
        capturing = true;
        publishEmptyCapture();
    }

    // Peak hold that falls by a factor of e every 0.06 s, through the envelopeDecay set in
    // prepare.
    envelope = std::max (envelope * envelopeDecay, d);

    // After 200 points the capture stays frozen until the next onset.
    if (! capturing || numPoints == maxPoints)
        return;

    if (a > peakInput)
        peakInput = a;

    const float s = std::abs (subSample);

    if (s > peakSub)
        peakSub = s;

    if (++samplesInPoint < samplesPerPoint)
        return;

    // Both entries first, the header last: a reader that sees the new count
    // also sees the entries below it.
    points[0][(size_t) numPoints].store (makeTag (onsetId, peakInput), std::memory_order_relaxed);
    points[1][(size_t) numPoints].store (makeTag (onsetId, peakSub), std::memory_order_relaxed);

    ++numPoints;
    samplesInPoint = 0;
    peakInput = 0.0f;
    peakSub = 0.0f;

    header.store (makeHeader (onsetId, numPoints), std::memory_order_release);
}

void WaveformCapture::prepare (double sampleRate) noexcept
{
    samplesPerPoint = samplesFor (sampleRate, pointSeconds);
    envelopeDecay = std::exp (-1.0 / (sampleRate * envelopeSeconds));
    holdoff = 0;
    envelope = 0.0;
    holdoffLength = samplesFor (sampleRate, holdoffSeconds);
    capturing = false;
    publishEmptyCapture();
}

WaveformCapture::Trace WaveformCapture::readTrace() const noexcept
{
    Trace trace;

    const auto h = header.load (std::memory_order_acquire);
    const auto id = static_cast<std::uint32_t> (h >> 32);
    // Clamping keeps every index inside the arrays whatever the header holds.
    const int count = static_cast<int> (std::min<std::uint32_t> (static_cast<std::uint32_t> (h), maxPoints));

    for (int i = 0; i < count; ++i)
    {
        // Each entry vouches for itself through its tag, so relaxed loads do.
        const auto in = points[0][(size_t) i].load (std::memory_order_relaxed);

        // A tag from another onset means the writer started over during this read; an empty trace
        // is returned rather than a mix of two hits.
        if (static_cast<std::uint32_t> (in >> 32) != id)
            return {};

        const auto sub = points[1][(size_t) i].load (std::memory_order_relaxed);

        if (static_cast<std::uint32_t> (sub >> 32) != id)
            return {};

        trace.input[(size_t) i] = floatFromBits (static_cast<std::uint32_t> (in));
        trace.sub[(size_t) i] = floatFromBits (static_cast<std::uint32_t> (sub));
    }

    trace.count = count;
    return trace;
}
