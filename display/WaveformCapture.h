#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// One second of input-level and sub peaks after the latest input onset, in 5 ms
// points. The audio thread writes it sample by sample; the message thread reads
// it while painting. Nothing is locked: every point is stored together with the
// number of the onset it belongs to, the header publishes the onset number and
// the point count, and a reader throws away a trace whose tags disagree with
// the header it loaded (the writer moved on while it was reading).
//
// The onset rule is the capture's own: it follows the input level only, so
// quiet hits that never trigger the sub still start a trace.
class WaveformCapture
{
public:
    static constexpr int maxPoints = 200;

    // What the waveform view paints. count is 0 when nothing has been captured
    // yet, right after an onset or a preparation, or when the read was torn.
    struct Trace
    {
        int count = 0;
        std::array<float, maxPoints> input {};
        std::array<float, maxPoints> sub {};
    };

    WaveformCapture() noexcept;

    // Audio thread, once per sample while an editor is open.
    void push (float inputLevel, float subSample) noexcept;

    // Host thread, audio stopped. Starts a fresh, empty capture for the rate.
    void prepare (double sampleRate) noexcept;

    // Message thread, at any time.
    Trace readTrace() const noexcept;

    // Entry and header layout: onset number in the high 32 bits; the low 32
    // bits hold the peak's float bit pattern (entries) or the count (header).
    static std::uint64_t makeTag (std::uint32_t onset, float value) noexcept;
    static std::uint64_t makeHeader (std::uint32_t onset, int count) noexcept;

    static constexpr double onsetFloor = 0.0005;
    static constexpr double onsetRatio = 1.7;
    static constexpr double pointSeconds = 0.005;
    static constexpr double envelopeSeconds = 0.06;
    static constexpr double holdoffSeconds = 0.075;

    // Shared with the reader.
    std::array<std::array<std::atomic<std::uint64_t>, maxPoints>, 2> points;
    std::atomic<std::uint64_t> header { 0 };

    // The writer's own.
    std::uint32_t onsetId = 0;
    int numPoints = 0;
    int samplesPerPoint = 220;
    int samplesInPoint = 0;
    double envelope = 0.0;
    double envelopeDecay = 0.0;
    int holdoff = 0;
    int holdoffLength = 0;
    bool capturing = false;
    float peakInput = 0.0f;
    float peakSub = 0.0f;

private:
    void publishEmptyCapture() noexcept;
};
