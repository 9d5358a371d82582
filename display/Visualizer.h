#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "display/SpectrumAnalyser.h"
#include "display/WaveformCapture.h"

// Placeholder interface; the full component replaces it.
class Visualizer : public juce::Component, public juce::SettableTooltipClient
{
public:
    SpectrumAnalyser analyser;
    WaveformCapture capture;
    float threshold = 0.82f;
};
