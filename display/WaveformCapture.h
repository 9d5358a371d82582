#pragma once

// Placeholder interface; the full capture replaces it.
class WaveformCapture
{
public:
    void push (float inputLevel, float subSample) noexcept { (void) inputLevel; (void) subSample; }
    void prepare (double sampleRate) noexcept { (void) sampleRate; }
};
