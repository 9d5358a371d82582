#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "display/SpectrumAnalyser.h"
#include "display/WaveformCapture.h"

// The display of the plug-in window: the latest input hit's waveform or the
// spectra of the bass-reduced original and of the sub, with a threshold line
// that can be dragged. The processor owns it for the instance's lifetime; each
// editor window only borrows it, feeds it the threshold and installs the three
// callbacks that turn a drag into a parameter gesture. It knows nothing of
// parameters itself.
class Visualizer : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum DisplayMode : int
    {
        waveform = 0,
        spectrum = 1
    };

    Visualizer();
    ~Visualizer() override;

    // Plot area of the view now shown, in component coordinates.
    juce::Rectangle<float> getPlotArea() const noexcept;

    // y of the threshold line in the view now shown.
    float getThresholdY() const noexcept;

    // The value label beside the line; it stays inside the plot.
    juce::Rectangle<float> getThresholdLabelBox() const noexcept;

    // Whether a press at this point grabs the threshold (the line or its label).
    bool isOverThresholdHandle (juce::Point<float> position) const noexcept;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    void paintWaveform (juce::Graphics& g);
    void paintSpectrum (juce::Graphics& g, juce::Rectangle<float> area);
    void drawThresholdOverlay (juce::Graphics& g);

    static constexpr float thresholdLabelWidth = 137.0f;
    static constexpr float thresholdLabelHeight = 22.0f;

    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    std::function<void (float)> onThresholdChanged;
    int displayMode = waveform;
    bool draggingThreshold = false;
    bool hoveringThreshold = false;
    float dragOffset = 0.0f;
    SpectrumAnalyser analyser;
    WaveformCapture capture;
    float threshold = 0.82f;

private:
    bool showsSpectrum() const noexcept { return displayMode == spectrum; }

    JUCE_DECLARE_NON_COPYABLE (Visualizer)
};
