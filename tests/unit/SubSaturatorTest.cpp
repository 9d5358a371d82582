// The oversampled saw blend and saturation: its design, smoothing, level
// matching, delay and bounded tail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/SubSaturator.h"

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Plays a steady 55 Hz note through the saturator at 48 kHz.
    std::vector<float> play (SubSaturator& sat, int samples, float gain = 1.0f, double hz = 55.0)
    {
        // Phase here runs in cycles from 0 to 1, so the increment is Hz over rate: 55 / 48000 ≈
        // 0.00115 per sample.
        const double increment = hz / 48000.0;
        std::vector<float> out;
        double phase = 0.0;

        for (int i = 0; i < samples; ++i)
        {
            // Smoothing steps once per sample, before that sample is processed.
            sat.smoothParameters();
            const auto clean = static_cast<float> (std::sin (2.0 * pi * phase));
            out.push_back (sat.processSample (phase, increment, clean, gain));
            phase = std::fmod (phase + increment, 1.0);
        }

        return out;
    }

    SubSaturator prepared (float shape, float drive, double rate = 48000.0)
    {
        SubSaturator sat;
        sat.prepare (rate, shape, drive, 1.0f);
        return sat;
    }
}

TEST (SubSaturatorDesign, TapsFormASymmetricLowPassThatSumsToOne)
{
    const auto sat = prepared (0.0f, 0.0f);
    double sum = 0.0;

    for (const float t : sat.taps)
        sum += t;

    EXPECT_NEAR (sum, 1.0, 1e-6);
    // The largest tap is index 63, the centre of a 127-tap window, which the loop below checks is
    // mirrored as taps[i] against taps[126 - i].
    EXPECT_EQ (*std::max_element (std::begin (sat.taps), std::end (sat.taps)), sat.taps[63]);
    EXPECT_NEAR (sat.taps[0], 0.0f, 1e-9f) << "the window closes at both ends";

    for (int i = 0; i < SubSaturator::numTaps; ++i)
        EXPECT_NEAR (sat.taps[i], sat.taps[126 - i], 1e-7f) << i;

    // Gain at DC is 1; far above the cut-off (0.42 of the output rate, seen
    // at the oversampled rate) it is tiny.
    auto response = [&] (double cyclesPerSubSample)
    {
        // The magnitude of the filter's frequency response at a frequency given in cycles per
        // sub-sample, built from the real and imaginary sums over the taps.
        double re = 0.0, im = 0.0;

        for (int j = 0; j < SubSaturator::numTaps; ++j)
        {
            re += sat.taps[j] * std::cos (2.0 * pi * cyclesPerSubSample * j);
            im += sat.taps[j] * std::sin (2.0 * pi * cyclesPerSubSample * j);
        }

        return std::sqrt (re * re + im * im);
    };

    // 0.01 cycles per sub-sample is near DC. With four sub-samples per output sample, 0.2 is 0.8
    // cycles per output sample, far past the output Nyquist at 0.125 per sub-sample.
    EXPECT_NEAR (response (0.01), 1.0, 1e-3);
    EXPECT_LT (response (0.2), 1e-3) << "stopband above the output Nyquist";
}

TEST (SubSaturatorDesign, RateDependentConstants)
{
    // tailLimit matches 40 ms of samples plus 32: 1920 + 32 = 1952 at 48 kHz, 1764 + 32 = 1796 at
    // 44.1 kHz, and 3840 + 32 = 3872 at 96 kHz. The smoothing coefficient is a one-pole with a 25
    // ms time constant, which is 1200 samples at 48 kHz.
    struct Case { double rate; int tailLimit; float smoothing; };
    const Case cases[] = {
        { 48000.0, 1952, 1.0f - static_cast<float> (std::exp (-1.0 / 1200.0)) },
        { 44100.0, 1796, 1.0f - static_cast<float> (std::exp (-1.0 / 1102.5)) },
        { 96000.0, 3872, 1.0f - static_cast<float> (std::exp (-1.0 / 2400.0)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto sat = prepared (0.0f, 0.0f, c.rate);
        EXPECT_EQ (sat.tailLimit, c.tailLimit);
        EXPECT_EQ (sat.smoothingCoefficient, c.smoothing);

        // The shelf: unity at DC, -6 dB at the top.
        EXPECT_NEAR ((sat.shelfB0 + sat.shelfB1) / (1.0 + sat.shelfA1), 1.0, 1e-12);
        // At z = 1 the shelf gain is (b0 + b1)/(1 + a1), and at z = -1 it is (b0 - b1)/(1 - a1).
        // The value 10^-0.3 ≈ 0.501 is -6 dB.
        EXPECT_NEAR ((sat.shelfB0 - sat.shelfB1) / (1.0 - sat.shelfA1), std::pow (10.0, -0.3), 1e-12);
    }
}

TEST (SubSaturatorParameters, TargetsAreLimitedAndDecideWhetherThePathIsOn)
{
    struct Case { float shape, drive, mix; float targetShape, targetDrive, targetMix, targetActive; };
    // Shape is limited to 0..0.2, drive to 0..12 and mix to 0..1. In these cases targetActive is 1
    // exactly when the limited mix is above 0 and shape or drive is above 0: a shape of 0.001
    // alone turns it on, and a mix of 0 turns it off.
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f },
        { 0.001f, 0.0f, 1.0f, 0.001f, 0.0f, 1.0f, 1.0f },
        { 0.0f, 0.1f, 1.0f, 0.0f, 0.1f, 1.0f, 1.0f },
        { 0.0f, 12.0f, 0.0f, 0.0f, 12.0f, 0.0f, 0.0f },
        { 0.5f, 20.0f, 2.0f, 0.2f, 12.0f, 1.0f, 1.0f },
        { -1.0f, -3.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.shape << " " << c.drive << " " << c.mix);
        SubSaturator sat;
        sat.setParameters (c.shape, c.drive, c.mix);
        EXPECT_EQ (sat.targetShape, c.targetShape);
        EXPECT_EQ (sat.targetDrive, c.targetDrive);
        EXPECT_EQ (sat.targetMix, c.targetMix);
        EXPECT_EQ (sat.targetActive, c.targetActive);
        EXPECT_EQ (sat.shape, 0.0f) << "the smoothed values are left alone";
    }
}

TEST (SubSaturatorParameters, SettingsBeyondTheRangePlayLikeTheLimits)
{
    auto over = prepared (0.5f, 30.0f);
    auto atLimit = prepared (0.2f, 12.0f);
    // Over-range settings are limited before use, so 3000 samples must match bit for bit.
    EXPECT_EQ (play (over, 3000), play (atLimit, 3000));
}

TEST (SubSaturatorParameters, PathSwitchesOffExactlyAfterShapeAndDriveReturnToZero)
{
    auto sat = prepared (0.2f, 6.0f);
    EXPECT_EQ (sat.active, 1.0f) << "no ramp after prepare";

    sat.setParameters (0.0f, 0.0f, 1.0f);
    int steps = 0;

    // Steps until active reaches exactly 0, capped at 100000 steps. About 1200 · ln(1e5) ≈ 13815
    // steps fits a 1200-sample time constant with the value dropping to 0 near 1e-5 of its start.
    while (sat.active != 0.0f && steps < 100000)
    {
        sat.smoothParameters();
        ++steps;
    }

    EXPECT_EQ (sat.active, 0.0f);
    EXPECT_NEAR (steps, 1200.0 * std::log (1.0 / 1e-5), 1200.0) << "about 11.5 time constants of 25 ms";

    // Further smoothing lets shape and drive settle to exactly 0 as well.
    for (int i = 0; i < 10000; ++i)
        sat.smoothParameters();

    EXPECT_EQ (sat.shape, 0.0f);
    EXPECT_EQ (sat.drive, 0.0f);

    // Off: the clean sample times the gain, untouched.
    EXPECT_EQ (sat.processSample (0.3, 0.001, 0.75f, 0.5f), 0.375f);
}

TEST (SubSaturatorSound, BlendKeepsTheSineLevelForEveryShape)
{
    for (float shape : { 0.001f, 0.05f, 0.1f, 0.15f, 0.2f })
    {
        SCOPED_TRACE (shape);
        auto sat = prepared (shape, 0.0f);
        const auto out = play (sat, 1000 + 48000);

        // Exactly 55 periods after the start-up.
        double power = 0.0;

        for (size_t i = 1000; i < out.size(); ++i)
            power += static_cast<double> (out[i]) * out[i];

        // A unit sine averages 0.5 in power over whole periods, so the blend must keep an RMS of
        // sqrt(0.5) ≈ 0.707 to within 1%.
        EXPECT_NEAR (std::sqrt (power / 48000.0), std::sqrt (0.5), 0.01 * std::sqrt (0.5));
    }
}

TEST (SubSaturatorSound, BlendRunsFifteenSamplesLate)
{
    for (float shape : { 0.001f, 0.2f })
    {
        SCOPED_TRACE (shape);
        auto sat = prepared (shape, 0.0f);
        const auto out = play (sat, 1000 + 48000);

        // The phase of the 55 Hz fundamental over exactly 55 periods, as a
        // delay in samples.
        double re = 0.0, im = 0.0;

        for (int i = 1000; i < 49000; ++i)
        {
            const double w = 2.0 * pi * 55.0 * i / 48000.0;
            re += out[static_cast<size_t> (i)] * std::cos (w);
            im += out[static_cast<size_t> (i)] * std::sin (w);
        }

        // If the output is sin(w·i − φ), re sums to about −N/2·sin φ and im to N/2·cos φ, so
        // −atan2(re, im) is φ. Dividing by 2π·55/48000 radians per sample turns that into 15
        // samples.
        const double lagRadians = -std::atan2 (re, im);
        EXPECT_NEAR (lagRadians / (2.0 * pi * 55.0 / 48000.0), 15.0, 0.01);
    }
}

TEST (SubSaturatorSound, CrossFadeBlendsTheUndelayedCleanSample)
{
    auto sat = prepared (0.2f, 0.0f);
    // Setting active directly puts the cross-fade a quarter of the way to the filtered path,
    // without smoothing.
    sat.active = 0.25f;
    sat.reset();

    // Straight after a reset, the ring holds only this sample's four
    // sub-samples, which sit at the very start of the window: the filtered
    // part is close to 0, and the result is close to three quarters of the
    // clean sample.
    const float out = sat.processSample (0.25, 55.0 / 48000.0, 0.8f, 1.0f);
    EXPECT_NEAR (out, 0.75f * 0.8f, 1e-4f);
}

TEST (SubSaturatorTail, DrainsForTheTailLimitThenReturnsZeroAndLeavesItsStateAlone)
{
    // Strong settings, so the filter memory is well filled after 1000 samples.
    auto sat = prepared (0.1f, 12.0f);
    play (sat, 1000);

    std::vector<float> tail;

    // Zero clean input at zero gain for exactly tailLimit samples; the output still drains early
    // and falls below 1e-6 by the end.
    for (int i = 0; i < sat.tailLimit; ++i)
        tail.push_back (sat.processSample (0.5, 0.001, 0.0f, 0.0f));

    EXPECT_NE (tail[3], 0.0f) << "the filter memory still drains";
    EXPECT_LT (std::abs (tail.back()), 1e-6f);

    std::vector<float> ring (std::begin (sat.history), std::end (sat.history));
    const int writeIndex = sat.writeIndex;
    const double shelf = sat.shelfState;

    // Past the limit, every sample returns exactly 0. The ring, write index and shelf memory stay
    // frozen, and silentSamples stays at tailLimit instead of counting on.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (sat.processSample (0.5, 0.001, 0.0f, 0.0f), 0.0f);

    EXPECT_EQ (std::vector<float> (std::begin (sat.history), std::end (sat.history)), ring);
    EXPECT_EQ (sat.writeIndex, writeIndex);
    EXPECT_EQ (sat.shelfState, shelf);
    EXPECT_EQ (sat.silentSamples, sat.tailLimit);

    // Any sound restarts the count.
    EXPECT_NE (sat.processSample (0.25, 0.001, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ (sat.silentSamples, 0);

    sat.reset();
    EXPECT_EQ (sat.writeIndex, 0);
    EXPECT_EQ (sat.shelfState, 0.0);
    EXPECT_TRUE (std::all_of (std::begin (sat.history), std::end (sat.history), [] (float h) { return h == 0.0f; }));
}
