/*
 * Tests the bass-reduction filter, a cascade of biquad sections, by reading its internal
 * coefficients, state and smoothing fields directly. The tests drive it the way the processor
 * does: one advanceSmoothing per frame, then one processSample per channel. Helpers rebuild the
 * cascade's frequency response straight from the coefficients, so processed output can be checked
 * against the analytic response. The cases cover bit-exact bypass at unity gain, clamping of
 * reduction and corner, the shelf and full-cut responses, the sample-rate floor, per-channel
 * state, and the schedule of one smoothing step every 16 frames, checked both alone and through
 * processBlock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/BassReductionFilter.h"
#include "engine/DravoneAudioProcessor.h"

namespace
{
    constexpr double pi = 3.141592653589793;

    // Returns by value; several tests copy a filter to compare before and after.
    BassReductionFilter preparedFilter (double rate, float reductionDb, float cornerHz)
    {
        BassReductionFilter f;
        f.prepare (rate, reductionDb, cornerHz);
        return f;
    }

    // Magnitude of the whole cascade at hz, straight from the coefficients.
    double magnitude (const BassReductionFilter& f, double hz)
    {
        // z1 is e^(-jω) with ω = 2π·hz / sampleRate, using the filter's own possibly clamped rate.
        // Each section then contributes (b0 + b1 z⁻¹ + b2 z⁻²) / (1 + a1 z⁻¹ + a2 z⁻²). At hz = 0,
        // z1 = 1, so each section reduces to (b0 + b1 + b2) / (1 + a1 + a2).
        const auto z1 = std::polar (1.0, -2.0 * pi * hz / f.sampleRate);
        const auto z2 = z1 * z1;
        std::complex<double> h (1.0, 0.0);

        for (const auto& s : f.sections)
            h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);

        return std::abs (h);
    }

    double magnitudeDb (const BassReductionFilter& f, double hz)
    {
        // When every section's numerator sums to exactly zero, a probe at 0 Hz would give
        // log10(0), which is -infinity; that is why the full-cut cases never probe DC.
        return 20.0 * std::log10 (magnitude (f, hz));
    }

    std::uint32_t bitsOf (float x)
    {
        // Compares bit patterns rather than values, so -0.0 differs from 0.0 and NaN payloads can
        // be compared, neither of which == can do.
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    bool sectionsBitEqual (const BassReductionFilter& a, const BassReductionFilter& b)
    {
        // A raw byte comparison, so a change in the last bit of any coefficient counts as
        // different.
        return std::memcmp (a.sections.data(), b.sections.data(), sizeof (a.sections)) == 0;
    }

    bool channelStateIsZero (const BassReductionFilter& f, int channel)
    {
        // Each section keeps two stored values per channel; all of them zero means the channel is
        // at rest.
        for (const auto& section : f.state[channel])
            if (section[0] != 0.0 || section[1] != 0.0)
                return false;

        return true;
    }

    std::vector<float> noise (int n, unsigned seed = 1)
    {
        // The fixed seed makes every run feed the same samples.
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> v ((size_t) n);

        for (auto& x : v)
            x = dist (rng);

        return v;
    }

    // One sample frame the way the processor drives the filter.
    void runFrames (BassReductionFilter& f, const std::vector<float>& in, int channels)
    {
        for (const auto x : in)
        {
            // One smoothing step per frame, before any channel, so every channel in a frame sees
            // the same coefficients. Passing channels = 1 never touches channel 1.
            f.advanceSmoothing();

            for (int c = 0; c < channels; ++c)
                f.processSample (c, x);
        }
    }
}

TEST (BassReductionFilter, ZeroReductionPassesEveryBitUnchanged)
{
    // The host may run with FTZ/DAZ on; a denormal must still come out untouched.
    juce::ScopedNoDenormals noDenormals;

    // At 0 dB the current gain is exactly 1.0, which the passthrough checks below depend on.
    auto f = preparedFilter (48000.0, 0.0f, 90.0f);
    ASSERT_EQ (f.currentGain, 1.0);

    std::vector<float> in = noise (64);
    const std::uint32_t nanWithPayload = 0x7fa00001u; // signalling NaN
    float snan;
    std::memcpy (&snan, &nanWithPayload, sizeof snan);
    // Denormals, negative zero, a signalling NaN, infinity and both float extremes. Under
    // flush-to-zero a denormal would come out as zero from arithmetic, adding zero turns -0 into
    // +0, and arithmetic quiets a signalling NaN. Bit equality therefore shows these samples
    // bypass the arithmetic.
    in.insert (in.end(), { 1.0e-40f, -1.0e-42f, -0.0f, snan, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() });

    for (const auto x : in)
    {
        f.advanceSmoothing();

        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (bitsOf (f.processSample (c, x)), bitsOf (x)) << "input " << x << " channel " << c;
    }

    // The bypassed samples never reach the stored state.
    EXPECT_TRUE (channelStateIsZero (f, 0));
    EXPECT_TRUE (channelStateIsZero (f, 1));
}

TEST (BassReductionFilter, ReturnsToBitExactPassthroughOnceGainSnapsToUnity)
{
    auto f = preparedFilter (48000.0, 12.0f, 90.0f);
    // 0.1 s of noise at 12 dB leaves non-zero state behind.
    runFrames (f, noise (4800), 2);
    ASSERT_FALSE (channelStateIsZero (f, 0));

    f.setTargets (0.0f, 90.0f);

    // From -12 dB the gap closes below 1e-9 after about 20 time constants (0.5 s).
    int frames = 0;
    for (; frames < 48000 && f.currentGain != 1.0; ++frames)
    {
        f.advanceSmoothing();
        f.processSample (0, 0.25f);
        f.processSample (1, -0.25f);
    }

    ASSERT_EQ (f.currentGain, 1.0) << "gain never snapped to unity";
    // With a 25 ms time constant (1200 frames), closing the gap from 1 − 10^(-0.6) ≈ 0.749 to 1e-9
    // takes ln(7.5e8) ≈ 20.4 time constants, about 24500 frames, which lies inside this window.
    EXPECT_GT (frames, 20000);
    EXPECT_LT (frames, 30000);

    juce::ScopedNoDenormals noDenormals;

    for (const auto x : { 0.3f, -0.7f, 1.0e-40f, 0.0f })
    {
        f.advanceSmoothing();
        EXPECT_EQ (bitsOf (f.processSample (0, x)), bitsOf (x));
        EXPECT_EQ (bitsOf (f.processSample (1, x)), bitsOf (x));
    }

    // The state left by the 12 dB run is zero once the gain has reached unity, so switching
    // reduction back on starts from rest.
    EXPECT_TRUE (channelStateIsZero (f, 0));
    EXPECT_TRUE (channelStateIsZero (f, 1));
}

TEST (BassReductionFilter, SetTargetsClampsReductionAndCorner)
{
    struct Case
    {
        float reductionDb, cornerHz;
        double expectedGain, expectedCorner;
    };

    // Reductions of 0 or below give a gain of 1. Reductions from 60 up give 0, a full cut. In
    // between, the gain is 10^(-dB/20); for example, 12 dB gives about 0.251. Corners clamp to
    // 30..250 Hz, and a negative corner lands on 30. 59.99f is widened from float, so the exact
    // comparison uses the same value the filter receives.
    const Case cases[] = {
        { 0.0f, 90.0f, 1.0, 90.0 },
        { -3.0f, 90.0f, 1.0, 90.0 },
        { 12.0f, 90.0f, std::pow (10.0, -12.0 / 20.0), 90.0 },
        { 59.99f, 90.0f, std::pow (10.0, -(double) 59.99f / 20.0), 90.0 },
        { 60.0f, 90.0f, 0.0, 90.0 },
        { 75.0f, 90.0f, 0.0, 90.0 },
        { 0.0f, 10.0f, 1.0, 30.0 },
        { 0.0f, 29.9f, 1.0, 30.0 },
        { 0.0f, 30.0f, 1.0, 30.0 },
        { 0.0f, 100.5f, 1.0, (double) 100.5f },
        { 0.0f, 250.0f, 1.0, 250.0 },
        { 0.0f, 250.1f, 1.0, 250.0 },
        { 0.0f, 4000.0f, 1.0, 250.0 },
        { 0.0f, -5.0f, 1.0, 30.0 },
    };

    for (const auto& c : cases)
    {
        // A fresh filter per case, so no clamp result depends on an earlier case.
        auto f = preparedFilter (48000.0, 0.0f, 90.0f);
        f.setTargets (c.reductionDb, c.cornerHz);
        EXPECT_EQ (f.targetGain, c.expectedGain) << c.reductionDb << " dB";
        EXPECT_EQ (f.targetFrequency, c.expectedCorner) << c.cornerHz << " Hz";
    }
}

TEST (BassReductionFilter, MagnitudeResponseFromCoefficients)
{
    struct Case
    {
        float reductionDb, cornerHz;
        double rate, probeHz, expectedDb, toleranceDb;
    };

    // -10·log10(2) ≈ -3.0103 dB, the point where the squared magnitude is one half.
    const double butterworthCornerDb = -10.0 * std::log10 (2.0);

    const Case cases[] = {
        // Shelf: the floor well below the corner is the reduction, the top is untouched.
        { 12.0f, 90.0f, 48000.0, 0.0, -12.0, 1e-9 },
        { 12.0f, 90.0f, 48000.0, 3.0, -12.0, 0.05 },
        { 12.0f, 90.0f, 48000.0, 15000.0, 0.0, 0.05 },
        { 24.0f, 200.0f, 44100.0, 5.0, -24.0, 0.05 },
        { 59.99f, 90.0f, 48000.0, 0.0, -(double) 59.99f, 1e-9 },
        { 59.99f, 90.0f, 48000.0, 1.0, -59.99, 0.2 },
        { 59.99f, 90.0f, 48000.0, 15000.0, 0.0, 0.05 },
        // Full reduction is the sixth-order Butterworth high-pass: -3.01 dB at the
        // corner (prewarped, so exact at any rate), flat far above it.
        { 60.0f, 90.0f, 48000.0, 90.0, butterworthCornerDb, 1e-6 },
        { 60.0f, 30.0f, 96000.0, 30.0, butterworthCornerDb, 1e-6 },
        { 60.0f, 250.0f, 44100.0, 250.0, butterworthCornerDb, 1e-6 },
        { 60.0f, 250.0f, 8000.0, 250.0, butterworthCornerDb, 1e-6 },
        { 60.0f, 90.0f, 48000.0, 10000.0, 0.0, 0.01 },
        // Corners outside 30..250 Hz land on the limits.
        { 60.0f, 10.0f, 48000.0, 30.0, butterworthCornerDb, 1e-6 },
        { 60.0f, 900.0f, 48000.0, 250.0, butterworthCornerDb, 1e-6 },
        // No reduction: the sections are exact identities.
        { 0.0f, 90.0f, 48000.0, 40.0, 0.0, 1e-12 },
    };

    for (const auto& c : cases)
    {
        const auto f = preparedFilter (c.rate, c.reductionDb, c.cornerHz);
        EXPECT_NEAR (magnitudeDb (f, c.probeHz), c.expectedDb, c.toleranceDb)
            << c.reductionDb << " dB, corner " << c.cornerHz << " Hz, " << c.rate << " Hz rate, probe " << c.probeHz << " Hz";
    }
}

TEST (BassReductionFilter, FullReductionBlocksDcAndFallsAt36DbPerOctave)
{
    const std::pair<float, double> cornersAndRates[] = { { 30.0f, 48000.0 }, { 90.0f, 48000.0 }, { 250.0f, 44100.0 } };

    for (const auto& [corner, rate] : cornersAndRates)
    {
        const auto f = preparedFilter (rate, 60.0f, corner);

        for (const auto& s : f.sections)
        {
            // b1 = -2·b0 and b2 = b0 make each numerator b0·(1 − z⁻¹)², a double zero at DC, so
            // the sum is exactly zero.
            EXPECT_EQ (s.b0 + s.b1 + s.b2, 0.0) << "a section passes DC";
            EXPECT_EQ (s.b1, -2.0 * s.b0);
            EXPECT_EQ (s.b2, s.b0);
        }

        // One octave far below the corner, where the sixth-order slope approaches 6 × 20·log10(2)
        // ≈ 36.12 dB.
        const double octaveDb = magnitudeDb (f, corner / 8.0) - magnitudeDb (f, corner / 16.0);
        EXPECT_NEAR (octaveDb, 36.12, 0.05) << "corner " << corner;
    }

    // Processed: a DC step dies away completely.
    auto f = preparedFilter (48000.0, 60.0f, 90.0f);
    // After one second of a constant input of 1.0, the output must have decayed below 1e-6.
    float y = 1.0f;
    for (int i = 0; i < 48000; ++i)
    {
        f.advanceSmoothing();
        y = f.processSample (0, 1.0f);
    }
    EXPECT_LT (std::abs (y), 1.0e-6f);
}

TEST (BassReductionFilter, ProcessedSineMatchesCoefficientResponse)
{
    struct Case
    {
        float reductionDb, cornerHz;
        double rate, toneHz;
    };

    const Case cases[] = {
        { 12.0f, 90.0f, 48000.0, 20.0 },   { 12.0f, 90.0f, 48000.0, 90.0 },   { 12.0f, 90.0f, 48000.0, 1000.0 },
        { 60.0f, 90.0f, 48000.0, 45.0 },   { 60.0f, 90.0f, 48000.0, 90.0 },   { 60.0f, 90.0f, 48000.0, 180.0 },
        { 59.99f, 250.0f, 44100.0, 31.0 }, { 30.0f, 150.0f, 96000.0, 100.0 },
    };

    for (const auto& c : cases)
    {
        auto f = preparedFilter (c.rate, c.reductionDb, c.cornerHz);
        // The first second lets the start-up transient die out before the output is measured.
        const int settle = (int) c.rate;
        const int window = (int) c.rate; // whole periods of any whole-Hz tone
        double sinSum = 0.0, cosSum = 0.0;

        for (int n = 0; n < settle + window; ++n)
        {
            const double phase = 2.0 * pi * c.toneHz * n / c.rate;
            f.advanceSmoothing();
            const float y = f.processSample (0, (float) (0.5 * std::sin (phase)));

            if (n >= settle)
            {
                sinSum += y * std::sin (phase);
                cosSum += y * std::cos (phase);
            }
        }

        // Correlating with sin and cos over whole periods gives amplitude = 2·hypot / N. An input
        // of amplitude 0.5 that passes unchanged measures 0.5, which is 0 dB, and this is compared
        // with the analytic response within 0.02 dB.
        const double amplitude = 2.0 * std::hypot (sinSum, cosSum) / window;
        EXPECT_NEAR (20.0 * std::log10 (amplitude / 0.5), magnitudeDb (f, c.toneHz), 0.02)
            << c.reductionDb << " dB, corner " << c.cornerHz << ", tone " << c.toneHz;
    }
}

TEST (BassReductionFilter, HostRateBelowFloorIsTreatedAs8000)
{
    const auto reference = preparedFilter (8000.0, 12.0f, 90.0f);
    // 16 frames per step against a time constant of 25 ms × 8000 Hz = 200 frames.
    ASSERT_EQ (reference.smoothing, 1.0 - std::exp (-16.0 / 200.0));

    // Any rate below 8000, including zero and negative rates, must give the same rate, smoothing
    // and coefficients as 8000.
    for (const double rate : { 4000.0, 1.0, 0.0, -44100.0 })
    {
        const auto f = preparedFilter (rate, 12.0f, 90.0f);
        EXPECT_EQ (f.sampleRate, 8000.0) << rate;
        EXPECT_EQ (f.smoothing, reference.smoothing) << rate;
        EXPECT_TRUE (sectionsBitEqual (f, reference)) << rate;
    }
}

TEST (BassReductionFilter, MonoLeavesChannelOneStateAlone)
{
    auto f = preparedFilter (48000.0, 12.0f, 90.0f);

    // Channel 1 is seeded with a recognisable value, so any write from a mono run would show.
    for (auto& section : f.state[1])
        section[0] = section[1] = 0.125;

    runFrames (f, noise (2000), 1);

    EXPECT_FALSE (channelStateIsZero (f, 0));
    for (const auto& section : f.state[1])
    {
        EXPECT_EQ (section[0], 0.125);
        EXPECT_EQ (section[1], 0.125);
    }
}

TEST (BassReductionFilter, FirstFrameAfterPrepareStepsThenEverySixteenth)
{
    auto f = preparedFilter (48000.0, 12.0f, 150.0f);
    const auto before = f;

    // The first call after prepare takes a step and resets the countdown to 16. The targets equal
    // the current values, so the recomputed coefficients come out bit-identical.
    f.advanceSmoothing();
    EXPECT_EQ (f.countdown, 16);
    EXPECT_EQ (f.currentGain, before.currentGain);
    EXPECT_EQ (f.currentFrequency, before.currentFrequency);
    EXPECT_TRUE (sectionsBitEqual (f, before)) << "unchanged settings must give unchanged coefficients";

    f.setTargets (24.0f, 60.0f);

    for (int frame = 2; frame <= 16; ++frame)
    {
        f.advanceSmoothing();
        EXPECT_EQ (f.currentGain, before.currentGain) << "frame " << frame;
    }

    f.advanceSmoothing(); // frame 17
    const double s = f.smoothing;
    // Each step moves the current values by the fraction s of the remaining distance. The corner
    // moves linearly in Hz, so from 150 toward 60 it lands at 150 − 90·s.
    EXPECT_EQ (f.currentGain, before.currentGain + s * (f.targetGain - before.currentGain));
    EXPECT_EQ (f.currentFrequency, 150.0 + s * (60.0 - 150.0));
    EXPECT_FALSE (sectionsBitEqual (f, before));
}

TEST (BassReductionFilter, GlideHasA25MillisecondTimeConstant)
{
    // 25 ms at 48 kHz is 1200 frames: 75 steps of 16, leaving exp(-1) of the distance.
    auto f = preparedFilter (48000.0, 0.0f, 90.0f);
    f.setTargets (12.0f, 200.0f);
    runFrames (f, std::vector<float> (1200, 0.1f), 2);

    // Both the gain gap and the corner gap are normalized by their starting distance, so each
    // should be exactly exp(-1) after 1200 frames.
    const double gainLeft = (f.currentGain - f.targetGain) / (1.0 - f.targetGain);
    const double cornerLeft = (f.targetFrequency - f.currentFrequency) / (200.0 - 90.0);
    EXPECT_NEAR (gainLeft, std::exp (-1.0), 1e-12);
    EXPECT_NEAR (cornerLeft, std::exp (-1.0), 1e-12);
}

TEST (BassReductionFilter, ReductionSwitchedOnMidStreamStartsAtNextStepFromRest)
{
    auto f = preparedFilter (48000.0, 0.0f, 90.0f);
    const auto in = noise (32, 7);

    // Block 1: frames 1..10 at 0 dB (frame 1 took the step after preparation).
    for (int n = 0; n < 10; ++n)
    {
        f.advanceSmoothing();
        f.processSample (0, in[(size_t) n]);
        f.processSample (1, in[(size_t) n]);
    }

    // Block 2: 12 dB. Frames 11..16 still bypass.
    f.setTargets (12.0f, 90.0f);

    for (int n = 10; n < 16; ++n)
    {
        f.advanceSmoothing();
        // The next step falls on frame 17, so these frames still run at unity gain and pass the
        // samples bit-exact, even though the target has changed.
        EXPECT_EQ (f.currentGain, 1.0);
        EXPECT_EQ (bitsOf (f.processSample (0, in[(size_t) n])), bitsOf (in[(size_t) n])) << "frame " << n + 1;
        EXPECT_EQ (bitsOf (f.processSample (1, in[(size_t) n])), bitsOf (in[(size_t) n])) << "frame " << n + 1;
    }

    ASSERT_TRUE (channelStateIsZero (f, 0));
    ASSERT_TRUE (channelStateIsZero (f, 1));

    // Frame 17: the first step towards -12 dB, filtered from zero state.
    f.advanceSmoothing();
    EXPECT_EQ (f.currentGain, 1.0 + f.smoothing * (std::pow (10.0, -0.6) - 1.0));

    const double x = in[16];
    const auto& s = f.sections;
    // From zero state, each section's first output is b0 times its input, so the cascade's first
    // output is the product of the b0 values, computed in double and then rounded to float.
    const auto expected = static_cast<float> (s[2].b0 * (s[1].b0 * (s[0].b0 * x)));
    EXPECT_EQ (f.processSample (0, in[16]), expected);
    EXPECT_EQ (f.processSample (1, in[16]), expected);
}

TEST (BassReductionFilterInProcessor, SmoothingStepsAreCountedAcrossChunksAndBlocks)
{
    DravoneAudioProcessor p;
    p.prepareToPlay (48000.0, 5); // chunks of at most 5 frames

    auto* reduce = p.parameters.getParameter ("bassReduce");
    reduce->setValueNotifyingHost (reduce->convertTo0to1 (12.0f));

    // Model: a step at frames 1, 17, 33, ... counted from preparation.
    const double target = std::pow (10.0, -(double) p.parameters.getRawParameterValue ("bassReduce")->load() / 20.0);
    const double s = p.bassReduction.smoothing;
    double gain = 1.0;
    int frame = 0;

    juce::MidiBuffer midi;

    // The sizes include 0, sizes above the prepared 5, and a size of 33. This checks that the
    // 16-frame countdown carries across internal chunks and across processBlock calls, over 82
    // frames in total.
    for (const int blockSize : { 7, 3, 11, 1, 16, 9, 0, 33, 2 })
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        p.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i, ++frame)
            if (frame % 16 == 0)
                gain = gain + s * (target - gain);

        ASSERT_EQ (p.bassReduction.currentGain, gain) << "after " << frame << " frames";
    }
}
