#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_dsp/juce_dsp.h>

// The two curves of the spectrum view: the original after bass reduction (the
// louder of its two channels, bin by bin) and the sub, each as a peak-hold
// spectrum of 2049 linear magnitudes (1.0 being about a full-scale sine).
//
// The audio thread writes every sample into three rings and publishes a sample
// count; the message thread copies the newest 4096 samples without locking and
// afterwards checks that the writer cannot have overwritten any of them. A reset
// makes the sequence odd while it runs, so a reader can tell it happened.
class SpectrumAnalyser
{
public:
    static constexpr int ringSize = 8192;
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr float magnitudeScale = 1.0f / 1024.0f;
    static constexpr float peakDecay = 0.85f;

    SpectrumAnalyser();

    // Audio thread, once per sample while an editor is open.
    void pushSample (float c0, float c1, float sub) noexcept;

    // Host thread, audio stopped.
    void reset (double newSampleRate) noexcept;

    // Message thread: one analysis step of the spectrum view.
    void update() noexcept;

    // Written by pushSample and reset.
    std::array<std::array<std::atomic<float>, ringSize>, 3> rings;
    std::atomic<std::uint64_t> publishedCount { 0 };
    std::atomic<std::uint64_t> sequence { 0 };
    std::atomic<double> sampleRate { 44100.0 };
    std::uint64_t writeCount = 0;

    // The reader's own.
    std::uint64_t lastProcessedCount = 0;
    std::uint64_t lastSequence = 0;
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false };
    std::array<std::array<float, fftSize>, 3> snapshot {};
    std::array<float, 2 * fftSize> fftBuffer {};
    std::array<float, numBins> combinedMagnitudes {};
    std::array<float, numBins> originalSpectrum {};
    std::array<float, numBins> subSpectrum {};

private:
    void decaySpectra() noexcept;
};
