#pragma once

#include <cstdint>

#include "engine/SaturationKernels.h"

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
//
// A sample goes through either processSample, which returns its result at
// once, or a batch: the voice adds a run of samples, then finishBatch runs
// the decimation filter for all of them side by side, which is several times
// faster than one sample after the other, and leaves the ring exactly as
// processSample would have.
class SubSaturator
{
public:
    static constexpr int numTaps = dravone::saturation::numTaps;
    static constexpr int oversampling = dravone::saturation::subSamples;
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
    // level and polarity. Not while a batch is open.
    float processSample (double phase, double increment, float clean, float gain) noexcept;

    // The path is off and the smoothing has arrived: until the targets change,
    // smoothParameters does nothing and processSample only counts the tail.
    bool isOffAndSettled() const noexcept;

    // What processSample does with a silent sample while the path is off.
    void countSilentSample() noexcept
    {
        if (++silentSamples > tailLimit)
            silentSamples = tailLimit;
    }

    //==========================================================================
    // Largest number of samples in one batch.
    static constexpr int maxBatchSamples = 256;

    void beginBatch() noexcept;

    // Room for one more sample (and a reset after it).
    bool batchHasRoom() const noexcept { return batchSlots + 1 + resetSlots <= maxBatchSlots; }

    // Takes the sample that processSample would take. Returns its slot, whose
    // result is ready after finishBatch; or -1 when the result is known at
    // once (the tail has ended, or the path is off), and then sets immediate.
    int addToBatch (double phase, double increment, float clean, float gain, float& immediate) noexcept;

    void finishBatch() noexcept;

    float batchResult (int slot) const noexcept { return batchOutput[slot]; }

    //==========================================================================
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
    // After a reset inside a batch, this many zero slots stand for the
    // cleared ring in front of the samples that follow.
    static constexpr int resetSlots = dravone::saturation::planeLookBack;
    static constexpr int maxBatchSlots = 2 * maxBatchSamples;
    static constexpr int planeLength = dravone::saturation::planeLookBack + maxBatchSlots + dravone::saturation::planeOverhang;

    // The settings as the sub-samples need them for the given smoothed
    // values; refreshed only when those change, which gives the same values
    // as computing them for every sample.
    const dravone::saturation::SubSampleSettings& settingsFor (float shapeNow, float driveNow, float mixNow) noexcept;
    void updateDriveGains (float driveNow) noexcept;

    float gainsForDrive = -1.0f;
    uint32_t settingsShapeBits = 0xffffffffu;
    uint32_t settingsMixBits = 0xffffffffu;
    dravone::saturation::SubSampleSettings settings;

    // The open batch. Each slot keeps what processSample would have used;
    // finishBatch renders the sub-samples of all of them, sub-sample k of
    // slot n into planes[k][planeLookBack + n], where the slots before 0 hold
    // the ring as the batch began. A reset adds zero slots.
    bool batchOpen = false;
    int batchSlots = 0;
    int batchWrites = 0;   // samples written since the batch began or the ring was last cleared
    double batchShelfStart = 0.0;
    float planes[oversampling][planeLength] {};
    double batchPhase[maxBatchSlots] {};
    double batchIncrement[maxBatchSlots] {};
    float batchGain[maxBatchSlots] {};
    float batchShape[maxBatchSlots] {};
    float batchDrive[maxBatchSlots] {};
    float batchMix[maxBatchSlots] {};
    bool batchCleared[maxBatchSlots] {};
    float batchClean[maxBatchSlots] {};
    float batchActive[maxBatchSlots] {};
    float batchOutput[maxBatchSlots + dravone::saturation::planeOverhang] {};

    float* plane (int k) noexcept { return planes[k] + dravone::saturation::planeLookBack; }
};
