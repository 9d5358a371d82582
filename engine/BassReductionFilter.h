#pragma once

#include <array>
#include <cstddef>

// Cuts the low end of the original before the sub is mixed in: three
// second-order low-shelf sections in cascade, double precision, transposed
// direct form II. The sections carry the pole Q values of a sixth-order
// Butterworth filter, so at full reduction (gain 0) the cascade turns into a
// 36 dB/octave high-pass at the corner. Gain and corner glide towards their
// targets with a 25 ms time constant, one step every 16 sample frames. While
// the smoothed gain is exactly 1 the filter is bypassed bit for bit.
//
// Everything here runs on the audio thread (prepare excepted) and neither
// allocates nor locks. The members are public so that tests can look at the
// coefficients and the state directly.
class BassReductionFilter
{
public:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    static constexpr int numSections = 3;
    static constexpr int numChannels = 2;
    static constexpr int framesPerStep = 16;
    static constexpr double minimumSampleRate = 8000.0;

    // Pole Q values of the sixth-order Butterworth: 1 / (2 cos (k pi / 12)),
    // k = 1, 3, 5, in processing order.
    static constexpr std::array<double, numSections> sectionQ { 0.5176380902050415,
                                                                0.7071067811865476,
                                                                1.9318516525781366 };

    // Sets the gain and corner that the smoothing moves towards. Out-of-range
    // values are clamped; 60 dB or more is a true high-pass (gain exactly 0).
    void setTargets (float reductionDb, float frequencyHz) noexcept;

    // Recomputes the three sections from currentGain, currentFrequency and sampleRate.
    void updateCoefficients() noexcept;

    // Jumps straight to the given settings (no glide) and clears all state.
    void prepare (double hostRate, float reductionDb, float frequencyHz) noexcept;

    // Once per sample frame, before that frame's channels are processed.
    void advanceSmoothing() noexcept;

    // channel is 0 or 1.
    float processSample (int channel, float x) noexcept;

    // numFrames frames of one or two channels, in place: the same as
    // advanceSmoothing and then processSample for each channel, frame by
    // frame, but run section by section between the smoothing steps.
    void process (float* const* channels, int channelCount, int numFrames) noexcept;

    double sampleRate = 44100.0;
    double smoothing = 0.0;
    double currentGain = 1.0;
    double currentFrequency = 90.0;
    double targetGain = 1.0;
    double targetFrequency = 90.0;
    std::array<Section, numSections> sections {};
    int countdown = 0;
    double state[numChannels][numSections][2] {};

private:
    // One sample through the three sections, transposed direct form II.
    double runSections (double (&channelState)[numSections][2], double x) const noexcept
    {
        for (int i = 0; i < numSections; ++i)
        {
            const auto& c = sections[(std::size_t) i];
            auto& s = channelState[i];

            const double y = c.b0 * x + s[0];
            s[0] = c.b1 * x - c.a1 * y + s[1];
            s[1] = c.b2 * x - c.a2 * y;
            x = y;
        }

        return x;
    }

    // One run of frames that share the coefficients.
    void filterRun (float* const* channels, int channelCount, int start, int numFrames) noexcept;
    void takeSmoothingStep() noexcept;

    // What the sections were last computed from: a step that leaves these
    // as they are would compute the same coefficients again.
    double coefficientGain = -1.0;
    double coefficientFrequency = -1.0;
    double coefficientRate = -1.0;

    // setTargets' last reduction and the gain it gave.
    float gainForReduction = 0.0f;
    double reducedGain = 1.0;
    bool gainForReductionKnown = false;
};
