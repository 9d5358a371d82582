#include "engine/BassReductionFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double maximumReductionDb = 60.0;
    constexpr double lowestCornerHz = 30.0;
    constexpr double highestCornerHz = 250.0;
    constexpr double smoothingTimeSeconds = 0.025;
    constexpr double gainSnapDistance = 1e-9;
}

void BassReductionFilter::setTargets (float reductionDb, float frequencyHz) noexcept
{
    const double db = reductionDb;

    if (db >= maximumReductionDb)
    {
        targetGain = 0.0;
    }
    else
    {
        // Written so that a NaN lands on 0 dB rather than poisoning the gain.
        const double r = db > 0.0 ? db : 0.0;
        targetGain = std::pow (10.0, -r / 20.0);
    }

    const double upper = std::min (highestCornerHz, 0.45 * sampleRate);
    const double f = frequencyHz;

    if (f > upper)
        targetFrequency = upper;
    else if (f >= lowestCornerHz)
        targetFrequency = f;
    else
        targetFrequency = lowestCornerHz; // also catches NaN
}

void BassReductionFilter::updateCoefficients() noexcept
{
    // Each section carries a third of the gain in dB, so the cascade's DC gain is G^3.
    const double G = std::cbrt (currentGain);
    const double A = std::sqrt (G);
    const double K = std::tan (pi * currentFrequency / sampleRate);
    const double K2 = K * K;

    for (int i = 0; i < numSections; ++i)
    {
        const double Q = sectionQ[(size_t) i];
        const double d = 1.0 + K / Q + K2;
        auto& s = sections[(size_t) i];

        s.b0 = (1.0 + A * K / Q + G * K2) / d;
        s.b1 = 2.0 * (G * K2 - 1.0) / d;
        s.b2 = (1.0 - A * K / Q + G * K2) / d;
        s.a1 = 2.0 * (K2 - 1.0) / d;
        s.a2 = (1.0 - K / Q + K2) / d;
    }
}

void BassReductionFilter::prepare (double hostRate, float reductionDb, float frequencyHz) noexcept
{
    sampleRate = hostRate > minimumSampleRate ? hostRate : minimumSampleRate;
    smoothing = 1.0 - std::exp (-framesPerStep / (sampleRate * smoothingTimeSeconds));

    setTargets (reductionDb, frequencyHz);
    currentGain = targetGain;
    currentFrequency = targetFrequency;

    for (auto& channel : state)
        for (auto& section : channel)
            section[0] = section[1] = 0.0;

    countdown = 0;
    updateCoefficients();
}

void BassReductionFilter::advanceSmoothing() noexcept
{
    if (--countdown > 0)
        return;

    countdown = framesPerStep;

    const double gain = currentGain;
    const double frequency = currentFrequency;
    currentGain = gain + smoothing * (targetGain - gain);
    currentFrequency = frequency + smoothing * (targetFrequency - frequency);

    // Without the snap the exponential glide would never land on exactly 1,
    // and the bit-exact bypass could never come back after a reduction.
    if (std::abs (currentGain - targetGain) < gainSnapDistance)
        currentGain = targetGain;

    updateCoefficients();
}

float BassReductionFilter::processSample (int channel, float x) noexcept
{
    auto& channelState = state[channel];

    if (currentGain == 1.0)
    {
        // Held at rest so that a reduction starting later begins from silence.
        // x goes back untouched: a round trip through double could flush a
        // denormal under the host's FTZ/DAZ mode.
        for (auto& section : channelState)
            section[0] = section[1] = 0.0;

        return x;
    }

    double v = x;

    for (int i = 0; i < numSections; ++i)
    {
        const auto& c = sections[(size_t) i];
        auto& s = channelState[i];

        const double y = c.b0 * v + s[0];
        s[0] = c.b1 * v - c.a1 * y + s[1];
        s[1] = c.b2 * v - c.a2 * y;
        v = y;
    }

    return static_cast<float> (v);
}
