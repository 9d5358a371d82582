#include "engine/BassReductionFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    template <typename T>
    bool sameBits (T a, T b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (T)) == 0;
    }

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

    // Called for every block: the power is taken only when the setting moved.
    if (! gainForReductionKnown || ! sameBits (reductionDb, gainForReduction))
    {
        if (db >= maximumReductionDb)
        {
            reducedGain = 0.0;
        }
        else
        {
            // Written so that a NaN lands on 0 dB rather than poisoning the gain.
            const double r = db > 0.0 ? db : 0.0;
            reducedGain = std::pow (10.0, -r / 20.0);
        }

        gainForReduction = reductionDb;
        gainForReductionKnown = true;
    }

    targetGain = reducedGain;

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

    coefficientGain = currentGain;
    coefficientFrequency = currentFrequency;
    coefficientRate = sampleRate;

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

    takeSmoothingStep();
}

void BassReductionFilter::takeSmoothingStep() noexcept
{
    countdown = framesPerStep;

    const double gain = currentGain;
    const double frequency = currentFrequency;
    currentGain = gain + smoothing * (targetGain - gain);
    currentFrequency = frequency + smoothing * (targetFrequency - frequency);

    // Without the snap the exponential glide would never land on exactly 1,
    // and the bit-exact bypass could never come back after a reduction.
    if (std::abs (currentGain - targetGain) < gainSnapDistance)
        currentGain = targetGain;

    // Once the glide has arrived (the frequency's stops moving within a few
    // steps, where each step rounds back to the same value) the sections
    // would come out the same, and a cube root and a tangent are not cheap.
    if (! (sameBits (currentGain, coefficientGain) && sameBits (currentFrequency, coefficientFrequency)
           && sameBits (sampleRate, coefficientRate)))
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

    return static_cast<float> (runSections (channelState, x));
}

void BassReductionFilter::process (float* const* channels, int channelCount, int numFrames) noexcept
{
    for (int frame = 0; frame < numFrames;)
    {
        int run;

        if (countdown - 1 <= 0)
        {
            // This frame takes a step; the next 15 share its coefficients.
            takeSmoothingStep();
            run = std::min (framesPerStep, numFrames - frame);
            countdown -= run - 1;
        }
        else
        {
            run = std::min (countdown - 1, numFrames - frame);
            countdown -= run;
        }

        filterRun (channels, channelCount, frame, run);
        frame += run;
    }
}

void BassReductionFilter::filterRun (float* const* channels, int channelCount, int start, int numFrames) noexcept
{
    if (currentGain == 1.0)
    {
        for (int c = 0; c < channelCount; ++c)
            for (auto& section : state[c])
                section[0] = section[1] = 0.0;

        return;
    }

   #if defined(__SSE2__)
    if (channelCount == 2)
    {
        // Both channels side by side in the two halves of each register; each
        // half does exactly what the single-channel loop does.
        float* const left = channels[0] + start;
        float* const right = channels[1] + start;

        __m128d s1[numSections], s2[numSections];
        __m128d b0[numSections], b1[numSections], b2[numSections], a1[numSections], a2[numSections];

        for (int i = 0; i < numSections; ++i)
        {
            const auto& c = sections[(size_t) i];
            b0[i] = _mm_set1_pd (c.b0);
            b1[i] = _mm_set1_pd (c.b1);
            b2[i] = _mm_set1_pd (c.b2);
            a1[i] = _mm_set1_pd (c.a1);
            a2[i] = _mm_set1_pd (c.a2);
            s1[i] = _mm_set_pd (state[1][i][0], state[0][i][0]);
            s2[i] = _mm_set_pd (state[1][i][1], state[0][i][1]);
        }

        for (int n = 0; n < numFrames; ++n)
        {
            __m128d v = _mm_set_pd (static_cast<double> (right[n]), static_cast<double> (left[n]));

            for (int i = 0; i < numSections; ++i)
            {
                const __m128d y = _mm_add_pd (_mm_mul_pd (b0[i], v), s1[i]);
                s1[i] = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1[i], v), _mm_mul_pd (a1[i], y)), s2[i]);
                s2[i] = _mm_sub_pd (_mm_mul_pd (b2[i], v), _mm_mul_pd (a2[i], y));
                v = y;
            }

            left[n] = static_cast<float> (_mm_cvtsd_f64 (v));
            right[n] = static_cast<float> (_mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)));
        }

        for (int i = 0; i < numSections; ++i)
        {
            state[0][i][0] = _mm_cvtsd_f64 (s1[i]);
            state[1][i][0] = _mm_cvtsd_f64 (_mm_unpackhi_pd (s1[i], s1[i]));
            state[0][i][1] = _mm_cvtsd_f64 (s2[i]);
            state[1][i][1] = _mm_cvtsd_f64 (_mm_unpackhi_pd (s2[i], s2[i]));
        }

        return;
    }
   #endif

    for (int c = 0; c < channelCount; ++c)
    {
        float* const data = channels[c] + start;
        auto& channelState = state[c];

        for (int n = 0; n < numFrames; ++n)
            data[n] = static_cast<float> (runSections (channelState, data[n]));
    }
}
