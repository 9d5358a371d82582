#include "engine/SubSaturator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Twice the correlation of the level-matched saw (half a period ahead)
    // with the sine; keeps the blend's RMS equal to the sine's for any share.
    constexpr float sawSineCorrelation = 1.5593936f;

    // How much of the shelved saturation joins the blend at full mix.
    constexpr float saturationShare = 0.7f;

    uint32_t bitsOf (float f) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &f, sizeof bits);
        return bits;
    }

    void smoothTowards (float& value, float target, float coefficient) noexcept
    {
        value = (target - value) * coefficient + value;

        // Snap so that the on/off value reaches exactly 0 and the voice can
        // drop back to its cheap table path.
        if (std::abs (value - target) < 1e-5f)
            value = target;
    }

    int ringIndex (int i) noexcept
    {
        i %= SubSaturator::numTaps;
        return i < 0 ? i + SubSaturator::numTaps : i;
    }
}

void SubSaturator::prepare (double sampleRate, float newShape, float newDrive, float newMix) noexcept
{
    smoothingCoefficient = 1.0f - static_cast<float> (std::exp (-1.0 / (sampleRate * 0.025)));

    setParameters (newShape, newDrive, newMix);
    shape = targetShape;
    drive = targetDrive;
    mix = targetMix;
    active = targetActive;

    // First-order shelf at the oversampled rate: unity at DC, -6 dB above
    // about 250 Hz, so the saturation adds overtones without thickening the
    // fundamental's level.
    const double e = std::pow (10.0, -0.3);
    const double f = std::tan (pi * 250.0 / (4.0 * sampleRate)) * std::sqrt (e);
    shelfB0 = (f + e) / (f + 1.0);
    shelfB1 = (f - e) / (f + 1.0);
    shelfA1 = (f - 1.0) / (f + 1.0);

    // Long enough for the decimation filter (32 output samples) and the shelf
    // to drain after the voice falls silent.
    tailLimit = static_cast<int32_t> (std::ceil (sampleRate * 0.04)) + 32;

    // Blackman-windowed sinc with its cut-off at 0.42 of the output rate.
    for (int i = 0; i < numTaps; ++i)
    {
        const int m = i - (numTaps - 1) / 2;
        const double sinc = m == 0 ? 0.21 : std::sin (0.21 * pi * m) / (pi * m);
        const double window = 0.42 - 0.5 * std::cos (2.0 * pi * i / 126.0) + 0.08 * std::cos (4.0 * pi * i / 126.0);
        taps[i] = static_cast<float> (window * sinc);
    }

    double sum = 0.0;

    for (const float t : taps)
        sum += t;

    const auto norm = static_cast<float> (sum);

    for (float& t : taps)
        t = t / norm;

    gainsForDrive = -1.0f;
    settingsShapeBits = settingsMixBits = 0xffffffffu;
    batchOpen = false;
    reset();
}

void SubSaturator::setParameters (float newShape, float newDrive, float newMix) noexcept
{
    targetShape = std::clamp (newShape, 0.0f, maxShape);
    targetDrive = std::clamp (newDrive, 0.0f, maxDrive);
    targetMix = std::clamp (newMix, 0.0f, 1.0f);
    targetActive = (targetShape > 0.0f || (targetDrive > 0.0f && targetMix > 0.0f)) ? 1.0f : 0.0f;
}

void SubSaturator::smoothParameters() noexcept
{
    // Once every value sits exactly on its target a step changes no bit, so
    // it is left out (the common case: the settings rarely move).
    if (bitsOf (shape) == bitsOf (targetShape) && bitsOf (drive) == bitsOf (targetDrive) && bitsOf (mix) == bitsOf (targetMix)
        && bitsOf (active) == bitsOf (targetActive))
        return;

    smoothTowards (shape, targetShape, smoothingCoefficient);
    smoothTowards (drive, targetDrive, smoothingCoefficient);
    smoothTowards (mix, targetMix, smoothingCoefficient);
    smoothTowards (active, targetActive, smoothingCoefficient);
}

bool SubSaturator::isOffAndSettled() const noexcept
{
    return active == 0.0f && bitsOf (active) == bitsOf (targetActive) && bitsOf (shape) == bitsOf (targetShape)
           && bitsOf (drive) == bitsOf (targetDrive) && bitsOf (mix) == bitsOf (targetMix);
}

void SubSaturator::reset() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0f);
    writeIndex = 0;
    silentSamples = 0;
    shelfState = 0.0;

    if (batchOpen)
    {
        // The samples that follow must see a cleared ring and shelf; those
        // before keep theirs.
        for (int k = 0; k < oversampling; ++k)
            std::fill (plane (k) + batchSlots, plane (k) + batchSlots + resetSlots, 0.0f);

        std::fill (batchCleared + batchSlots, batchCleared + batchSlots + resetSlots, true);
        std::fill (batchClean + batchSlots, batchClean + batchSlots + resetSlots, 0.0f);
        std::fill (batchActive + batchSlots, batchActive + batchSlots + resetSlots, 0.0f);
        batchSlots += resetSlots;
        batchWrites = 0;
    }
}

void SubSaturator::updateDriveGains (float driveNow) noexcept
{
    settings.inputGain = std::pow (10.0, static_cast<double> (driveNow) / 20.0);
    settings.clippedGain = dravone::saturation::softClip (settings.inputGain);
    const float h = std::exp (-driveNow / 6.0f);
    settings.amount = 1.0f - h;
    settings.levelMatch = 1.0f / std::sqrt (1.0f + 0.2f * settings.amount);
    settings.dryShare = 1.0f - settings.amount;
    gainsForDrive = driveNow;
}

const dravone::saturation::SubSampleSettings& SubSaturator::settingsFor (float shapeNow, float driveNow, float mixNow) noexcept
{
    if (driveNow != gainsForDrive)
        updateDriveGains (driveNow);

    if (bitsOf (shapeNow) != settingsShapeBits || bitsOf (mixNow) != settingsMixBits)
    {
        const float s = std::clamp (shapeNow, 0.0f, maxShape);
        const float q = 1.0f - s;
        settings.shape = s;
        settings.sineShare = q;
        settings.blendDivisor = std::sqrt (q * q + s * s + sawSineCorrelation * s * q);
        settings.saturationMix = mixNow * saturationShare;
        settingsShapeBits = bitsOf (shapeNow);
        settingsMixBits = bitsOf (mixNow);
    }

    settings.shelfB0 = shelfB0;
    settings.shelfB1 = shelfB1;
    settings.shelfA1 = shelfA1;
    return settings;
}

float SubSaturator::processSample (double phase, double increment, float clean, float gain) noexcept
{
    if (gain > 0.0f)
    {
        silentSamples = 0;
    }
    else if (++silentSamples > tailLimit)
    {
        silentSamples = tailLimit;
        return 0.0f;
    }

    const float cleanOut = clean * gain;

    if (active == 0.0f)
        return cleanOut;

    float subSamples[oversampling];
    float* const out[oversampling] = { subSamples, subSamples + 1, subSamples + 2, subSamples + 3 };
    dravone::saturation::renderSubSamples (settingsFor (shape, drive, mix), &phase, &increment, &gain, 1, shelfState, out);

    for (const float v : subSamples)
    {
        history[writeIndex] = v;
        writeIndex = writeIndex + 1 == numTaps ? 0 : writeIndex + 1;
    }

    // Newest sub-sample first; the ring is read in two straight runs.
    float fir = 0.0f;
    int j = 0;

    for (int idx = writeIndex - 1; idx >= 0; --idx, ++j)
        fir += taps[j] * history[idx];

    for (int idx = numTaps - 1; idx >= writeIndex; --idx, ++j)
        fir += taps[j] * history[idx];

    return (fir - cleanOut) * active + cleanOut;
}

void SubSaturator::beginBatch() noexcept
{
    // The ring in front of slot 0: plane k of slot -s holds the sub-sample of
    // age 4s - 1 - k, which sits at writeIndex - 4s + k.
    int place = ringIndex (writeIndex - 4 * resetSlots);

    for (int s = resetSlots; s >= 1; --s)
    {
        for (int k = 0; k < oversampling; ++k)
        {
            plane (k)[-s] = history[place];
            place = place + 1 == numTaps ? 0 : place + 1;
        }
    }

    batchOpen = true;
    batchSlots = 0;
    batchWrites = 0;
    batchShelfStart = shelfState;
}

int SubSaturator::addToBatch (double phase, double increment, float clean, float gain, float& immediate) noexcept
{
    if (gain > 0.0f)
    {
        silentSamples = 0;
    }
    else if (++silentSamples > tailLimit)
    {
        silentSamples = tailLimit;
        immediate = 0.0f;
        return -1;
    }

    const float cleanOut = clean * gain;

    if (active == 0.0f)
    {
        immediate = cleanOut;
        return -1;
    }

    const int slot = batchSlots++;
    batchPhase[slot] = phase;
    batchIncrement[slot] = increment;
    batchGain[slot] = gain;
    batchShape[slot] = shape;
    batchDrive[slot] = drive;
    batchMix[slot] = mix;
    batchCleared[slot] = false;
    batchClean[slot] = cleanOut;
    batchActive[slot] = active;
    writeIndex = ringIndex (writeIndex + oversampling);
    ++batchWrites;
    return slot;
}

void SubSaturator::finishBatch() noexcept
{
    batchOpen = false;

    if (batchSlots == 0)
        return;

    // The sub-samples, in runs of slots that share their settings; the shelf
    // runs through them in order and starts afresh after a reset.
    double state = batchShelfStart;

    for (int n = 0; n < batchSlots;)
    {
        if (batchCleared[n])
        {
            state = 0.0;
            ++n;
            continue;
        }

        int end = n + 1;

        while (end < batchSlots && ! batchCleared[end] && bitsOf (batchShape[end]) == bitsOf (batchShape[n])
               && bitsOf (batchDrive[end]) == bitsOf (batchDrive[n]) && bitsOf (batchMix[end]) == bitsOf (batchMix[n]))
            ++end;

        float* const run[oversampling] = { plane (0) + n, plane (1) + n, plane (2) + n, plane (3) + n };
        dravone::saturation::renderSubSamples (settingsFor (batchShape[n], batchDrive[n], batchMix[n]), batchPhase + n,
                                               batchIncrement + n, batchGain + n, end - n, state, run);
        n = end;
    }

    shelfState = state;

    // The filter runs whole rows of slots; what lies past the last slot must
    // be harmless numbers.
    for (int k = 0; k < oversampling; ++k)
        std::fill (plane (k) + batchSlots, plane (k) + batchSlots + dravone::saturation::planeOverhang, 0.0f);

    const float* const planePointers[oversampling] = { plane (0), plane (1), plane (2), plane (3) };
    dravone::saturation::decimate (planePointers, taps, batchSlots, batchOutput);

    for (int n = 0; n < batchSlots; ++n)
        batchOutput[n] = (batchOutput[n] - batchClean[n]) * batchActive[n] + batchClean[n];

    // The ring as processSample would have left it: the newest sub-samples
    // written since the batch began (or since a reset cleared it) end at the
    // write position; older places keep what they held.
    const int newest = std::min (numTaps, oversampling * batchWrites);
    int place = writeIndex;

    for (int age = 0; age < newest; ++age)
    {
        place = place == 0 ? numTaps - 1 : place - 1;
        history[place] = plane (oversampling - 1 - age % oversampling)[batchSlots - 1 - age / oversampling];
    }
}
