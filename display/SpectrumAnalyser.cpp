#include "display/SpectrumAnalyser.h"

#include <algorithm>

namespace
{
    constexpr std::uint64_t slotMask = SpectrumAnalyser::ringSize - 1;
    static_assert ((SpectrumAnalyser::ringSize & (SpectrumAnalyser::ringSize - 1)) == 0,
                   "slots are taken from the low bits of the sample number");
}

SpectrumAnalyser::SpectrumAnalyser()
{
    for (auto& ring : rings)
        for (auto& value : ring)
            value.store (0.0f, std::memory_order_relaxed);
}

void SpectrumAnalyser::pushSample (float c0, float c1, float sub) noexcept
{
    const auto slot = (size_t) (writeCount & slotMask);

    // Release stores, so that a reader who meets one of these values also
    // sees every count published before it (the overtake check relies on it).
    rings[0][slot].store (c0, std::memory_order_release);
    rings[1][slot].store (c1, std::memory_order_release);
    rings[2][slot].store (sub, std::memory_order_release);

    ++writeCount;
    publishedCount.store (writeCount, std::memory_order_release);
}

void SpectrumAnalyser::reset (double newSampleRate) noexcept
{
    sequence.fetch_add (1, std::memory_order_acq_rel);
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    writeCount = 0;
    publishedCount.store (0, std::memory_order_release);
    sequence.fetch_add (1, std::memory_order_acq_rel);
}

void SpectrumAnalyser::decaySpectra() noexcept
{
    for (auto& v : originalSpectrum)
        v *= peakDecay;

    for (auto& v : subSpectrum)
        v *= peakDecay;
}

void SpectrumAnalyser::update() noexcept
{
    const auto s = sequence.load (std::memory_order_acquire);

    if ((s & 1) != 0)
        return;

    if (s != lastSequence)
    {
        // A preparation happened: whatever is held belongs to the old stream.
        lastSequence = s;
        lastProcessedCount = 0;
        originalSpectrum.fill (0.0f);
        subSpectrum.fill (0.0f);
    }

    const auto n = publishedCount.load (std::memory_order_acquire);

    if (n < (std::uint64_t) fftSize || n == lastProcessedCount)
    {
        decaySpectra();
        return;
    }

    const auto first = n - (std::uint64_t) fftSize;

    for (size_t k = 0; k < rings.size(); ++k)
        for (size_t i = 0; i < (size_t) fftSize; ++i)
            snapshot[k][i] = rings[k][(size_t) ((first + i) & slotMask)].load (std::memory_order_relaxed);

    std::atomic_thread_fence (std::memory_order_acquire);

    const auto nAfter = publishedCount.load (std::memory_order_relaxed);
    const auto sAfter = sequence.load (std::memory_order_relaxed);

    // The copied slots belong to samples n - 4096 .. n - 1; the writer reaches
    // one of them again only with sample n + 4096, so a count that moved on by
    // less than 4096 proves the copy intact. Otherwise try again next time.
    if (sAfter != s || nAfter < n || nAfter - n >= (std::uint64_t) fftSize)
        return;

    lastProcessedCount = n;

    for (size_t k = 0; k < rings.size(); ++k)
    {
        std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
        std::copy (snapshot[k].begin(), snapshot[k].end(), fftBuffer.begin());

        window.multiplyWithWindowingTable (fftBuffer.data(), (size_t) fftSize);
        fft.performFrequencyOnlyForwardTransform (fftBuffer.data(), true);

        for (size_t b = 0; b < (size_t) numBins; ++b)
        {
            const float m = fftBuffer[b] * magnitudeScale;

            if (k == 0)
                combinedMagnitudes[b] = m;
            else if (k == 1)
                combinedMagnitudes[b] = std::max (m, combinedMagnitudes[b]);
            else
            {
                originalSpectrum[b] = std::max (originalSpectrum[b] * peakDecay, combinedMagnitudes[b]);
                subSpectrum[b] = std::max (subSpectrum[b] * peakDecay, m);
            }
        }
    }
}
