#include "engine/SubSaturator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Brings the -1..1 saw to the sine's RMS level (sqrt(1.5)).
    constexpr double sawLevel = 1.22474487139;

    // Twice the correlation of the level-matched saw (half a period ahead)
    // with the sine; keeps the blend's RMS equal to the sine's for any share.
    constexpr float sawSineCorrelation = 1.5593936f;

    // How much of the shelved saturation joins the blend at full mix.
    constexpr float saturationShare = 0.7f;

    // Linear up to 0.5, a parabola that meets 1 with zero slope at 1.5.
    double softClip (double v) noexcept
    {
        const double a = std::abs (v);
        double size = 1.0;

        if (a <= 0.5)
            size = a;
        else if (a < 1.5)
            size = 1.0 - 0.5 * ((1.5 - a) * (1.5 - a));

        return std::copysign (size, v);
    }

    void smoothTowards (float& value, float target, float coefficient) noexcept
    {
        value = (target - value) * coefficient + value;

        // Snap so that the on/off value reaches exactly 0 and the voice can
        // drop back to its cheap table path.
        if (std::abs (value - target) < 1e-5f)
            value = target;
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
    smoothTowards (shape, targetShape, smoothingCoefficient);
    smoothTowards (drive, targetDrive, smoothingCoefficient);
    smoothTowards (mix, targetMix, smoothingCoefficient);
    smoothTowards (active, targetActive, smoothingCoefficient);
}

void SubSaturator::reset() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0f);
    writeIndex = 0;
    silentSamples = 0;
    shelfState = 0.0;
}

void SubSaturator::updateDriveGains() noexcept
{
    gains.inputGain = std::pow (10.0, static_cast<double> (drive) / 20.0);
    gains.clippedGain = softClip (gains.inputGain);
    const float h = std::exp (-drive / 6.0f);
    gains.amount = 1.0f - h;
    gains.levelMatch = 1.0f / std::sqrt (1.0f + 0.2f * gains.amount);
    gains.dryShare = 1.0f - gains.amount;
    gainsForDrive = drive;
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

    if (drive != gainsForDrive)
        updateDriveGains();

    const double dt = increment * 0.25;
    const float s = std::clamp (shape, 0.0f, maxShape);
    const float q = 1.0f - s;
    const float blendDivisor = std::sqrt (q * q + s * s + sawSineCorrelation * s * q);
    const float saturationMix = mix * saturationShare;

    for (int k = 0; k < oversampling; ++k)
    {
        const double u = static_cast<double> (k) * increment * 0.25 + phase;
        const double f = u - std::floor (u);
        const auto sine = static_cast<float> (std::sin (2.0 * pi * f));

        // The saw runs half a period ahead of the sine; PolyBLEP rounds off
        // its jump so that it aliases little at the oversampled rate.
        const double t = (f + 0.5) - std::floor (f + 0.5);
        double blep = 0.0;

        if (dt > 0.0)
        {
            if (t < dt)
            {
                const double x = t / dt;
                blep = 2.0 * x - x * x - 1.0;
            }
            else if (t > 1.0 - dt)
            {
                const double x = (t - 1.0) / dt;
                blep = x * x + 2.0 * x + 1.0;
            }
        }

        const auto saw = static_cast<float> ((2.0 * t - 1.0 - blep) * sawLevel);
        const float w = (saw * s + q * sine) / blendDivisor * gain;

        const auto r = static_cast<float> (softClip (static_cast<double> (w) * gains.inputGain) / gains.clippedGain);
        const float e = (r * gains.amount + gains.dryShare * w) * gains.levelMatch - w;

        const double y = static_cast<double> (e) * shelfB0 + shelfState;
        shelfState = static_cast<double> (e) * shelfB1 - y * shelfA1;

        history[writeIndex] = saturationMix * static_cast<float> (y) + w;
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
