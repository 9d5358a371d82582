#pragma once

// Placeholder interface; the full filter replaces it.
class BassReductionFilter
{
public:
    void setTargets (float reductionDb, float frequencyHz) noexcept { (void) reductionDb; (void) frequencyHz; }
    void prepare (double hostRate, float reductionDb, float frequencyHz) noexcept { (void) hostRate; setTargets (reductionDb, frequencyHz); }
    void advanceSmoothing() noexcept {}
    float processSample (int channel, float x) noexcept { (void) channel; return x; }
};
