#pragma once

// Placeholder interface; the full analyser replaces it.
class SpectrumAnalyser
{
public:
    void pushSample (float c0, float c1, float sub) noexcept { (void) c0; (void) c1; (void) sub; }
    void reset (double sampleRate) noexcept { (void) sampleRate; }
};
