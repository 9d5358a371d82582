#include "engine/SaturationKernels.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define DRAVONE_X86_KERNELS 1
#else
 #define DRAVONE_X86_KERNELS 0
#endif

namespace dravone::saturation
{
namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Brings the -1..1 saw to the sine's RMS level (sqrt(1.5)).
    constexpr double sawLevel = 1.22474487139;

    // Each value's own arithmetic, one sub-sample at a time.
    void renderSubSamplesPlain (const SubSampleSettings& s, double phase, double increment, float gain,
                                double& shelfState, float* out) noexcept
    {
        const double dt = increment * 0.25;

        for (int k = 0; k < subSamples; ++k)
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
            const float w = (saw * s.shape + s.sineShare * sine) / s.blendDivisor * gain;

            const auto r = static_cast<float> (softClip (static_cast<double> (w) * s.inputGain) / s.clippedGain);
            const float e = (r * s.amount + s.dryShare * w) * s.levelMatch - w;

            const double y = static_cast<double> (e) * s.shelfB0 + shelfState;
            shelfState = static_cast<double> (e) * s.shelfB1 - y * s.shelfA1;

            out[k] = s.saturationMix * static_cast<float> (y) + w;
        }
    }

   #if ! DRAVONE_X86_KERNELS
    void decimatePlain (const float* const* planes, const float* taps, int count, float* out) noexcept
    {
        for (int n = 0; n < count; ++n)
        {
            float fir = 0.0f;

            // Tap j = 4m + r reads sub-sample 3 - r of output n - m.
            for (int j = 0; j < numTaps; ++j)
                fir += taps[j] * planes[3 - (j & 3)][n - (j >> 2)];

            out[n] = fir;
        }
    }
   #endif

   #if DRAVONE_X86_KERNELS
    // Four rows of four outputs at a time: sixteen chains in flight hide the
    // latency of the additions.
    void decimateSse2 (const float* const* planes, const float* taps, int count, float* out) noexcept
    {
        for (int n = 0; n < count; n += 16)
        {
            __m128 acc0 = _mm_setzero_ps();
            __m128 acc1 = _mm_setzero_ps();
            __m128 acc2 = _mm_setzero_ps();
            __m128 acc3 = _mm_setzero_ps();

            for (int j = 0; j < numTaps; ++j)
            {
                const float* src = planes[3 - (j & 3)] + n - (j >> 2);
                const __m128 tap = _mm_set1_ps (taps[j]);
                acc0 = _mm_add_ps (acc0, _mm_mul_ps (tap, _mm_loadu_ps (src)));
                acc1 = _mm_add_ps (acc1, _mm_mul_ps (tap, _mm_loadu_ps (src + 4)));
                acc2 = _mm_add_ps (acc2, _mm_mul_ps (tap, _mm_loadu_ps (src + 8)));
                acc3 = _mm_add_ps (acc3, _mm_mul_ps (tap, _mm_loadu_ps (src + 12)));
            }

            _mm_storeu_ps (out + n, acc0);
            _mm_storeu_ps (out + n + 4, acc1);
            _mm_storeu_ps (out + n + 8, acc2);
            _mm_storeu_ps (out + n + 12, acc3);
        }
    }

    __attribute__ ((target ("avx2"))) void decimateAvx2 (const float* const* planes, const float* taps, int count,
                                                         float* out) noexcept
    {
        for (int n = 0; n < count; n += 32)
        {
            __m256 acc0 = _mm256_setzero_ps();
            __m256 acc1 = _mm256_setzero_ps();
            __m256 acc2 = _mm256_setzero_ps();
            __m256 acc3 = _mm256_setzero_ps();

            for (int j = 0; j < numTaps; ++j)
            {
                const float* src = planes[3 - (j & 3)] + n - (j >> 2);
                const __m256 tap = _mm256_set1_ps (taps[j]);
                acc0 = _mm256_add_ps (acc0, _mm256_mul_ps (tap, _mm256_loadu_ps (src)));
                acc1 = _mm256_add_ps (acc1, _mm256_mul_ps (tap, _mm256_loadu_ps (src + 8)));
                acc2 = _mm256_add_ps (acc2, _mm256_mul_ps (tap, _mm256_loadu_ps (src + 16)));
                acc3 = _mm256_add_ps (acc3, _mm256_mul_ps (tap, _mm256_loadu_ps (src + 24)));
            }

            _mm256_storeu_ps (out + n, acc0);
            _mm256_storeu_ps (out + n + 8, acc1);
            _mm256_storeu_ps (out + n + 16, acc2);
            _mm256_storeu_ps (out + n + 24, acc3);
        }
    }

    // The four sub-samples side by side, in two halves: the phases with
    // their sines, and the shaping. Neither half calls out, so no wide value
    // is ever kept on the stack across a call (where some Windows compilers
    // would put it at an address too poorly aligned for it): the few sines
    // left to the C library are taken between the halves.
    //
    // The sines: what is stored is the C library's sin(2 pi f) rounded to
    // single precision. A polynomial sine good to a few units in the last
    // place of a double gives that same float whenever the float would be
    // the same anywhere within a margin far wider than both errors; lanes
    // without that certainty (and lanes near a zero of the sine, where the
    // libraries' errors are largest relative to the value) are left to the
    // library: the returned bits mark them.
    namespace sine
    {
        // Cody and Waite's split of pi/2 (the first two parts hold 33 bits,
        // so that k times them is exact for the few quadrants used here).
        constexpr double twoOverPi = 6.36619772367581382433e-01;
        constexpr double halfPi1 = 1.57079632673412561417e+00;
        constexpr double halfPi2 = 6.07710050630396597660e-11;
        constexpr double halfPi2Tail = 2.02226624879595063154e-21;

        // Minimax polynomials for sin and cos on [-pi/4, pi/4] (fdlibm's).
        constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                         s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                         s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
        constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                         c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                         c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;

        // Both errors stay below 2^-50 relative; the margin is 2^-40.
        constexpr double margin = 9.094947017729282379150390625e-13;
        constexpr double smallest = 1.0 / 1024.0;
        constexpr double largestAngle = 7.0;
    }

    __attribute__ ((target ("avx2"))) inline __m256d add (__m256d a, __m256d b) noexcept { return _mm256_add_pd (a, b); }
    __attribute__ ((target ("avx2"))) inline __m256d sub (__m256d a, __m256d b) noexcept { return _mm256_sub_pd (a, b); }
    __attribute__ ((target ("avx2"))) inline __m256d mul (__m256d a, __m256d b) noexcept { return _mm256_mul_pd (a, b); }
    __attribute__ ((target ("avx2"))) inline __m256d all (double v) noexcept { return _mm256_set1_pd (v); }

    __attribute__ ((always_inline, target ("avx2"))) inline int fractionsAndSinesAvx2 (double phase, double increment,
                                                                                       double* fractions, float* sines) noexcept
    {
        using namespace sine;

        const __m256d k = _mm256_set_pd (3.0, 2.0, 1.0, 0.0);
        const __m256d u = add (mul (mul (k, all (increment)), all (0.25)), all (phase));
        const __m256d f = sub (u, _mm256_floor_pd (u));
        _mm256_storeu_pd (fractions, f);

        const __m256d x = mul (all (2.0 * pi), f);
        const __m256d quadrant = _mm256_round_pd (mul (x, all (twoOverPi)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d r = sub (sub (sub (x, mul (quadrant, all (halfPi1))), mul (quadrant, all (halfPi2))),
                               mul (quadrant, all (halfPi2Tail)));
        const __m256d z = mul (r, r);

        // Quadrants 1 and 3 take the cosine, 2 and 3 the negative. The four
        // sub-samples span a small part of a period, so they nearly always
        // share one polynomial, and only that one is evaluated.
        const __m128i q = _mm256_cvtpd_epi32 (quadrant);
        const __m256d odd = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_cvtepi32_epi64 (_mm_and_si128 (q, _mm_set1_epi32 (1))),
                                                                     _mm256_set1_epi64x (1)));
        const __m256d negative = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_cvtepi32_epi64 (_mm_srli_epi32 (q, 1)), 63));
        const int oddLanes = _mm256_movemask_pd (odd);

        __m256d sinR = r;
        __m256d cosR = r;

        if (oddLanes != 0xf)
        {
            // sin r = r + r^3 (s1 + z (s2 + z (s3 + z (s4 + z (s5 + z s6))))), z = r^2
            __m256d tail = add (all (s5), mul (z, all (s6)));
            tail = add (all (s4), mul (z, tail));
            tail = add (all (s3), mul (z, tail));
            tail = add (all (s2), mul (z, tail));
            sinR = add (r, mul (mul (z, r), add (all (s1), mul (z, tail))));
        }

        if (oddLanes != 0)
        {
            // cos r = 1 - z/2 + z^2 (c1 + z (c2 + ...)), the first two terms
            // summed so as to keep the bits that 1 - z/2 rounds away.
            __m256d tail = add (all (c5), mul (z, all (c6)));
            tail = add (all (c4), mul (z, tail));
            tail = add (all (c3), mul (z, tail));
            tail = add (all (c2), mul (z, tail));
            tail = mul (z, add (all (c1), mul (z, tail)));
            const __m256d hz = mul (all (0.5), z);
            const __m256d w = sub (all (1.0), hz);
            cosR = add (w, add (sub (sub (all (1.0), w), hz), mul (z, tail)));
        }

        const __m256d value = _mm256_xor_pd (_mm256_blendv_pd (sinR, cosR, odd), negative);

        const __m256d size = _mm256_andnot_pd (all (-0.0), value);
        const __m256d slack = mul (size, all (margin));
        const __m128 rounded = _mm256_cvtpd_ps (value);
        const __m128 low = _mm256_cvtpd_ps (sub (value, slack));
        const __m128 high = _mm256_cvtpd_ps (add (value, slack));

        const __m256d inRange = _mm256_and_pd (_mm256_cmp_pd (x, all (0.0), _CMP_GE_OQ), _mm256_cmp_pd (x, all (largestAngle), _CMP_LE_OQ));
        const __m256d clearOfZero = _mm256_cmp_pd (size, all (smallest), _CMP_GE_OQ);
        const __m128 steady = _mm_and_ps (_mm_cmpeq_ps (low, rounded), _mm_cmpeq_ps (high, rounded));
        const int sure = _mm256_movemask_pd (_mm256_and_pd (inRange, clearOfZero)) & _mm_movemask_ps (steady);

        _mm_storeu_ps (sines, rounded);
        return ~sure & 0xf;
    }

    __attribute__ ((always_inline, target ("avx2"))) inline void shapeSubSamplesAvx2 (const SubSampleSettings& s,
                                                                                      const double* fractions, const float* sines,
                                                                                      double increment, float gain,
                                                                                      double& shelfState, float* out) noexcept
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d two = _mm256_set1_pd (2.0);
        const __m256d fh = _mm256_add_pd (_mm256_loadu_pd (fractions), _mm256_set1_pd (0.5));
        const __m256d t = _mm256_sub_pd (fh, _mm256_floor_pd (fh));

        const double dt = increment * 0.25;
        __m256d blep = _mm256_setzero_pd();

        const __m256d dtv = _mm256_set1_pd (dt);
        const __m256d early = _mm256_cmp_pd (t, dtv, _CMP_LT_OQ);
        const __m256d late = _mm256_cmp_pd (t, _mm256_set1_pd (1.0 - dt), _CMP_GT_OQ);

        // Only the sub-samples next to the saw's jump need the correction
        // (and its divisions).
        if (dt > 0.0 && _mm256_movemask_pd (_mm256_or_pd (early, late)) != 0)
        {
            const __m256d xe = _mm256_div_pd (t, dtv);
            const __m256d be = _mm256_sub_pd (_mm256_sub_pd (_mm256_mul_pd (two, xe), _mm256_mul_pd (xe, xe)), one);
            const __m256d xl = _mm256_div_pd (_mm256_sub_pd (t, one), dtv);
            const __m256d bl = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (xl, xl), _mm256_mul_pd (two, xl)), one);

            // Early wins where both hold, as in the plain version.
            blep = _mm256_blendv_pd (_mm256_and_pd (late, bl), be, early);
        }

        const __m256d sawWide = _mm256_mul_pd (_mm256_sub_pd (_mm256_sub_pd (_mm256_mul_pd (two, t), one), blep),
                                               _mm256_set1_pd (sawLevel));
        const __m128 saw = _mm256_cvtpd_ps (sawWide);
        const __m128 sine = _mm_loadu_ps (sines);

        const __m128 blend = _mm_add_ps (_mm_mul_ps (saw, _mm_set1_ps (s.shape)), _mm_mul_ps (_mm_set1_ps (s.sineShare), sine));
        const __m128 w = _mm_mul_ps (_mm_div_ps (blend, _mm_set1_ps (s.blendDivisor)), _mm_set1_ps (gain));

        // The soft clip on the size, with the sign put back afterwards.
        const __m256d v = _mm256_mul_pd (_mm256_cvtps_pd (w), _mm256_set1_pd (s.inputGain));
        const __m256d signBit = _mm256_set1_pd (-0.0);
        const __m256d a = _mm256_andnot_pd (signBit, v);
        const __m256d rest = _mm256_sub_pd (_mm256_set1_pd (1.5), a);
        const __m256d curve = _mm256_sub_pd (one, _mm256_mul_pd (_mm256_set1_pd (0.5), _mm256_mul_pd (rest, rest)));
        const __m256d linear = _mm256_cmp_pd (a, _mm256_set1_pd (0.5), _CMP_LE_OQ);
        const __m256d bent = _mm256_cmp_pd (a, _mm256_set1_pd (1.5), _CMP_LT_OQ);
        const __m256d size = _mm256_blendv_pd (_mm256_blendv_pd (one, curve, bent), a, linear);
        const __m256d clipped = _mm256_or_pd (size, _mm256_and_pd (signBit, v));
        const __m128 r = _mm256_cvtpd_ps (_mm256_div_pd (clipped, _mm256_set1_pd (s.clippedGain)));

        const __m128 mixed = _mm_add_ps (_mm_mul_ps (r, _mm_set1_ps (s.amount)), _mm_mul_ps (_mm_set1_ps (s.dryShare), w));
        const __m128 e = _mm_sub_ps (_mm_mul_ps (mixed, _mm_set1_ps (s.levelMatch)), w);

        float es[subSamples];
        float ws[subSamples];
        _mm_storeu_ps (es, e);
        _mm_storeu_ps (ws, w);

        // The shelf's steps depend on each other.
        for (int i = 0; i < subSamples; ++i)
        {
            const double y = static_cast<double> (es[i]) * s.shelfB0 + shelfState;
            shelfState = static_cast<double> (es[i]) * s.shelfB1 - y * s.shelfA1;
            out[i] = s.saturationMix * static_cast<float> (y) + ws[i];
        }
    }

    // Runs of output samples: first the sines of all of them, then the
    // shaping, whose steps for one sample overlap with the shelf of the one
    // before.
    constexpr int wideRun = 64;

    __attribute__ ((target ("avx2"))) int fractionsAndSinesRunAvx2 (const double* phases, const double* increments, int count,
                                                                    double* fractions, float* sines, unsigned char* unsure) noexcept
    {
        int any = 0;

        for (int n = 0; n < count; ++n)
        {
            const int lanes = fractionsAndSinesAvx2 (phases[n], increments[n], fractions + subSamples * n, sines + subSamples * n);
            unsure[n] = static_cast<unsigned char> (lanes);
            any |= lanes;
        }

        return any;
    }

    __attribute__ ((target ("avx2"))) void shapeRunAvx2 (const SubSampleSettings& s, const double* fractions, const float* sines,
                                                         const double* increments, const float* gains, int count,
                                                         double& shelfState, float* const* planes) noexcept
    {
        double state = shelfState;

        for (int n = 0; n < count; ++n)
        {
            float out[subSamples];
            shapeSubSamplesAvx2 (s, fractions + subSamples * n, sines + subSamples * n, increments[n], gains[n], state, out);

            for (int k = 0; k < subSamples; ++k)
                planes[k][n] = out[k];
        }

        shelfState = state;
    }
   #endif

    bool cpuHasAvx2() noexcept
    {
       #if DRAVONE_X86_KERNELS
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2");
       #else
        return false;
       #endif
    }

    // Chosen while the library loads, so that the audio thread never meets a
    // first-use initialisation (and the lock that guards it).
    const bool useAvx2 = cpuHasAvx2();
}

bool canRun (Kernels kernels) noexcept
{
    return kernels == Kernels::plain || useAvx2;
}

void renderSubSamples (Kernels kernels, const SubSampleSettings& settings, const double* phases, const double* increments,
                       const float* gains, int count, double& shelfState, float* const* planes) noexcept
{
   #if DRAVONE_X86_KERNELS
    if (kernels == Kernels::wide)
    {
        double fractions[subSamples * wideRun];
        float sines[subSamples * wideRun];
        unsigned char unsure[wideRun];

        for (int first = 0; first < count; first += wideRun)
        {
            const int n = std::min (wideRun, count - first);

            if (fractionsAndSinesRunAvx2 (phases + first, increments + first, n, fractions, sines, unsure) != 0)
                for (int i = 0; i < n; ++i)
                    for (int k = 0; k < subSamples; ++k)
                        if ((unsure[i] & (1 << k)) != 0)
                            sines[subSamples * i + k] = static_cast<float> (std::sin (2.0 * pi * fractions[subSamples * i + k]));

            float* const run[subSamples] = { planes[0] + first, planes[1] + first, planes[2] + first, planes[3] + first };
            shapeRunAvx2 (settings, fractions, sines, increments + first, gains + first, n, shelfState, run);
        }

        return;
    }
   #endif

    for (int n = 0; n < count; ++n)
    {
        float out[subSamples];
        renderSubSamplesPlain (settings, phases[n], increments[n], gains[n], shelfState, out);

        for (int k = 0; k < subSamples; ++k)
            planes[k][n] = out[k];
    }
}

void decimate (Kernels kernels, const float* const* planes, const float* taps, int count, float* out) noexcept
{
   #if DRAVONE_X86_KERNELS
    if (kernels == Kernels::wide)
        decimateAvx2 (planes, taps, count, out);
    else
        decimateSse2 (planes, taps, count, out);
   #else
    decimatePlain (planes, taps, count, out);
   #endif
}

void renderSubSamples (const SubSampleSettings& settings, const double* phases, const double* increments, const float* gains,
                       int count, double& shelfState, float* const* planes) noexcept
{
    renderSubSamples (useAvx2 ? Kernels::wide : Kernels::plain, settings, phases, increments, gains, count, shelfState, planes);
}

void decimate (const float* const* planes, const float* taps, int count, float* out) noexcept
{
    decimate (useAvx2 ? Kernels::wide : Kernels::plain, planes, taps, count, out);
}
}
