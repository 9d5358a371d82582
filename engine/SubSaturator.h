#pragma once

#include <cstdint>

// Blends a band-limited saw into the sub's sine and saturates the result at
// four times the sample rate, then decimates back with a 127-tap windowed-sinc
// low-pass. Shape and drive follow their targets through a 25 ms smoothing,
// and a smoothed on/off value lets the voice cross-fade between this path and
// its plain sine table. After the voice falls silent the filter memory drains
// into the output for a bounded number of samples; from then on a call costs
// one comparison.
//
// Owned by value by the SubGenerator and used on the audio thread only; it
// reads no parameters itself. The members are plain data so that the voice
// (and the tests) can see the smoothed on/off value and the filter state.
class SubSaturator
{
public:
    static constexpr int numTaps = 127;
    static constexpr int oversampling = 4;
    static constexpr float maxShape = 0.2f;
    static constexpr float maxDrive = 12.0f;

    // Host thread, audio stopped: designs the shelf and the decimation filter
    // for the rate, jumps the smoothed settings to the given values and
    // clears the filter memory.
    void prepare (double sampleRate, float newShape, float newDrive, float newMix) noexcept;

    // New targets (limited to their ranges); the smoothed values follow them
    // through smoothParameters.
    void setParameters (float newShape, float newDrive, float newMix) noexcept;

    // One step of the 25 ms smoothing; once per output sample.
    void smoothParameters() noexcept;

    // Clears the ring, the write position, the tail count and the shelf.
    void reset() noexcept;

    // phase and increment are fractions of a period; clean is the voice's own
    // table sample and gain its envelope. Returns the sample before the sub
    // level and polarity.
    float processSample (double phase, double increment, float clean, float gain) noexcept;

    float history[numTaps] {};
    float taps[numTaps] {};
    int32_t writeIndex = 0;
    int32_t silentSamples = 0;
    int32_t tailLimit = 32;
    double shelfB0 = 1.0;
    double shelfB1 = 0.0;
    double shelfA1 = 0.0;
    double shelfState = 0.0;
    float smoothingCoefficient = 0.0f;
    float shape = 0.0f;
    float drive = 0.0f;
    float mix = 0.0f;
    float active = 0.0f;
    float targetShape = 0.0f;
    float targetDrive = 0.0f;
    float targetMix = 0.0f;
    float targetActive = 0.0f;

private:
    // The drive-dependent gains; recomputed only when the smoothed drive
    // changes, which gives the same values as computing them every sample.
    struct DriveGains
    {
        double inputGain = 1.0;   // 10^(drive/20)
        double clippedGain = 1.0; // clip(inputGain)
        float amount = 0.0f;         // 1 - e^(-drive/6)
        float dryShare = 1.0f;       // 1 - amount
        float levelMatch = 1.0f;     // 1 / sqrt(1 + 0.2 amount)
    };

    void updateDriveGains() noexcept;

    float gainsForDrive = -1.0f;
    DriveGains gains;
};
