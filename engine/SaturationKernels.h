#pragma once

#include <cmath>

// The two loops that carry nearly all of the saturator's cost, each in a plain
// version for any x86-64 CPU and a wider one chosen at load time where the CPU
// has AVX2. Every version performs the same IEEE operations in the same order
// on each value, only several values side by side, so all give the same bits.
// (The build keeps floating-point contraction off, so no multiply-add is ever
// fused behind our back.)
namespace dravone::saturation
{
    constexpr int numTaps = 127;

    // Linear up to 0.5, a parabola that meets 1 with zero slope at 1.5.
    inline double softClip (double v) noexcept
    {
        const double a = std::abs (v);
        double size = 1.0;

        if (a <= 0.5)
            size = a;
        else if (a < 1.5)
            size = 1.0 - 0.5 * ((1.5 - a) * (1.5 - a));

        return std::copysign (size, v);
    }
    constexpr int subSamples = 4;

    // What the four sub-samples of one output sample share: the smoothed
    // settings turned into gains, and the shelf's coefficients.
    struct SubSampleSettings
    {
        double inputGain = 1.0;   // 10^(drive/20)
        double clippedGain = 1.0; // clip(inputGain)
        float amount = 0.0f;      // 1 - e^(-drive/6)
        float dryShare = 1.0f;    // 1 - amount
        float levelMatch = 1.0f;  // 1 / sqrt(1 + 0.2 amount)
        float shape = 0.0f;       // saw share, limited to 0..0.2
        float sineShare = 1.0f;   // 1 - shape
        float blendDivisor = 1.0f;
        float saturationMix = 0.0f;
        double shelfB0 = 1.0;
        double shelfB1 = 0.0;
        double shelfA1 = 0.0;
    };

    // The four sub-samples of each of count consecutive output samples that
    // share their settings: the saw-sine blend at the envelope gain plus its
    // shelved saturation. Sub-sample k of output n goes to planes[k][n];
    // shelfState carries the shelf from one sub-sample to the next.
    void renderSubSamples (const SubSampleSettings& settings, const double* phases, const double* increments,
                           const float* gains, int count, double& shelfState, float* const* planes) noexcept;

    // The decimation filter for count consecutive output samples. The
    // sub-samples are laid out in four planes, plane k holding sub-sample k of
    // every output sample: planes[k][n] belongs to output n. Output n sums
    // taps[j] x (the sub-sample j places before its newest one), j ascending
    // from the newest, in single precision, so each planes[k] must be readable
    // from index -31 to count + 31.
    void decimate (const float* const* planes, const float* taps, int count, float* out) noexcept;

    // Slots that decimate may read beyond count, and before 0.
    constexpr int planeLookBack = 31;
    constexpr int planeOverhang = 32;

    // The versions behind the two functions above, by name, so that tests
    // can hold the wide ones against the plain ones. The functions above take
    // the wide ones wherever the CPU can run them.
    enum class Kernels
    {
        plain,
        wide
    };

    bool canRun (Kernels kernels) noexcept;
    void renderSubSamples (Kernels kernels, const SubSampleSettings& settings, const double* phases, const double* increments,
                           const float* gains, int count, double& shelfState, float* const* planes) noexcept;
    void decimate (Kernels kernels, const float* const* planes, const float* taps, int count, float* out) noexcept;
}
