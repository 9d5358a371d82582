// The saturator's wide kernels against its plain ones, bit for bit: the wide
// ones are only allowed to do the same arithmetic several values at a time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/SaturationKernels.h"

using namespace dravone::saturation;

namespace
{
    std::uint64_t bitsOf (double d)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &d, sizeof bits);
        return bits;
    }

    std::uint32_t bitsOf (float f)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof bits);
        return bits;
    }

    // Settings as the saturator derives them from shape and drive.
    SubSampleSettings settingsFor (float shape, float drive)
    {
        SubSampleSettings s;
        s.inputGain = std::pow (10.0, drive / 20.0);
        const double a = std::abs (s.inputGain);
        s.clippedGain = a <= 0.5 ? a : (a < 1.5 ? 1.0 - 0.5 * (1.5 - a) * (1.5 - a) : 1.0);
        s.amount = 1.0f - std::exp (-drive / 6.0f);
        s.dryShare = 1.0f - s.amount;
        s.levelMatch = 1.0f / std::sqrt (1.0f + 0.2f * s.amount);
        s.shape = shape;
        s.sineShare = 1.0f - shape;
        s.blendDivisor = std::sqrt (s.sineShare * s.sineShare + shape * shape + 1.5593936f * shape * s.sineShare);
        s.saturationMix = 0.7f;
        s.shelfB0 = 0.9979;
        s.shelfB1 = -0.4953;
        s.shelfA1 = -0.4974;
        return s;
    }
}

TEST (SaturationKernels, WideSubSamplesMatchThePlainOnes)
{
    if (! canRun (Kernels::wide))
        GTEST_SKIP() << "this CPU has no AVX2";

    std::mt19937_64 random (12345);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    // Phases anywhere, and at and next to the sine's zeros and peaks, where
    // the wide sine leaves the value to the C library; increments from a low
    // note at a high rate to ones where the saw's correction covers most of
    // the period; gains from silence to full; settings from clean to fully
    // clipped.
    const double specialPhases[] = { 0.0, 0.25, 0.5, 0.75, 1e-300, 0.5 - 1e-17, 0.5 + 1e-16, 1.0 - 1e-17, 0.999999999 };
    const double increments[] = { 36.0 / 192000.0, 55.0 / 48000.0, 0.0123, 0.3, 0.999, 0.0 };
    const float gains[] = { 0.0f, 1e-30f, 0.37f, 1.0f };
    const SubSampleSettings settings[] = { settingsFor (0.0f, 0.0f), settingsFor (0.2f, 0.0f), settingsFor (0.2f, 12.0f),
                                           settingsFor (0.05f, 4.3f), settingsFor (0.0f, 12.0f) };

    constexpr int length = 3000;
    int compared = 0;

    for (const auto& s : settings)
    {
        for (const double increment : increments)
        {
            for (const float gain : gains)
            {
                // Each run as one call, so that the wide kernel's own runs
                // (and their ends) are crossed; the increment and the gain
                // also change within it now and then.
                std::vector<double> phases, runIncrements;
                std::vector<float> runGains;

                for (int i = 0; i < length; ++i)
                {
                    phases.push_back (i < 9 ? specialPhases[i] : unit (random));
                    runIncrements.push_back (i % 500 == 499 ? increment * 0.5 : increment);
                    runGains.push_back (i % 700 == 699 ? gain * 0.25f : gain);
                }

                std::vector<float> plain[subSamples], wide[subSamples];
                float* plainPlanes[subSamples];
                float* widePlanes[subSamples];

                for (int k = 0; k < subSamples; ++k)
                {
                    plain[k].resize (length);
                    wide[k].resize (length);
                    plainPlanes[k] = plain[k].data();
                    widePlanes[k] = wide[k].data();
                }

                double plainShelf = 0.01, wideShelf = 0.01;
                renderSubSamples (Kernels::plain, s, phases.data(), runIncrements.data(), runGains.data(), length, plainShelf, plainPlanes);
                renderSubSamples (Kernels::wide, s, phases.data(), runIncrements.data(), runGains.data(), length, wideShelf, widePlanes);

                for (int i = 0; i < length; ++i)
                {
                    for (int k = 0; k < subSamples; ++k)
                        ASSERT_EQ (bitsOf (wide[k][(size_t) i]), bitsOf (plain[k][(size_t) i]))
                            << "phase " << phases[(size_t) i] << ", increment " << runIncrements[(size_t) i] << ", gain "
                            << runGains[(size_t) i] << ", sub-sample " << k;

                    ++compared;
                }

                ASSERT_EQ (bitsOf (wideShelf), bitsOf (plainShelf));
            }
        }
    }

    EXPECT_EQ (compared, 5 * 6 * 4 * 3000);
}

TEST (SaturationKernels, DecimationKeepsEachOutputsOrderOfAdditions)
{
    std::mt19937 random (99);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    float taps[numTaps];

    for (float& t : taps)
        t = value (random) * 0.1f;

    for (const Kernels kernels : { Kernels::plain, Kernels::wide })
    {
        if (! canRun (kernels))
            continue;

        // Counts that fill the wide rows exactly, fall short of them, or need
        // a second row.
        for (const int count : { 1, 7, 16, 31, 32, 33, 100, 256 })
        {
            SCOPED_TRACE (testing::Message() << (kernels == Kernels::wide ? "wide" : "plain") << ", " << count << " outputs");

            std::vector<float> storage[subSamples];
            const float* planes[subSamples];

            for (int k = 0; k < subSamples; ++k)
            {
                storage[k].resize ((size_t) (planeLookBack + count + planeOverhang));

                for (float& v : storage[k])
                    v = value (random);

                planes[k] = storage[k].data() + planeLookBack;
            }

            std::vector<float> out ((size_t) (count + planeOverhang));
            decimate (kernels, planes, taps, count, out.data());

            for (int n = 0; n < count; ++n)
            {
                // The sub-samples in time order, newest first.
                float fir = 0.0f;

                for (int j = 0; j < numTaps; ++j)
                {
                    const int back = 4 * n + 3 - j;
                    const int slot = back >= 0 ? back / 4 : -((3 - back) / 4);
                    fir += taps[j] * planes[back - 4 * slot][slot];
                }

                ASSERT_EQ (bitsOf (out[(size_t) n]), bitsOf (fir)) << "output " << n;
            }
        }
    }
}
