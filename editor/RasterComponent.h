#pragma once

#include <array>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/CustomLookAndFeel.h"
#include "editor/DisplayModeButton.h"
#include "editor/HoverHelp.h"

class DravoneAudioProcessor;

// The whole user interface at its fixed design size of 1060 x 666. The editor
// window scales it as one piece. It binds every control to its parameter,
// borrows the processor's display (never owning it) and keeps the readouts
// current with a 33 ms timer.
class RasterComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int designWidth = 1060;
    static constexpr int designHeight = 666;
    static constexpr int numControls = 13;
    static constexpr int timerIntervalMs = 33;

    // One knob with its caption. The attachment goes first on destruction,
    // while the knob it binds still exists.
    struct RotaryControl
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    explicit RasterComponent (DravoneAudioProcessor& processor);
    ~RasterComponent() override;

    // Draws the background from an image made at the window's pixel scale;
    // drawBackground draws the same straight into any context.
    void paint (juce::Graphics& g) override;
    void drawBackground (juce::Graphics& g);
    void resized() override;
    void timerCallback() override;

    void layoutControl (int index, juce::Rectangle<int> area);
    void setTooltipsEnabled (bool on);
    void drawSection (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);

    // Knob texts and text entry, by control kind (the index into controls).
    static juce::String textFromValueForControl (int kind, double value);
    static double valueFromTextForControl (int kind, const juce::String& text);
    static juce::String noteNameFromValue (double value);

    // Logarithmic travel of the Sustain and Release knobs.
    static double logFrom0To1 (double rangeStart, double rangeEnd, double proportion);
    static double logTo0To1 (double rangeStart, double rangeEnd, double value);
    static double snapToWholeValue (double rangeStart, double rangeEnd, double value);

    void showWaveform();
    void showSpectrum();
    void toggleTooltips();
    void beginThresholdGesture();
    void endThresholdGesture();
    void setThresholdFromDisplay (float linearThreshold);

    DravoneAudioProcessor& processor;
    CustomLookAndFeel customLookAndFeel;
    std::array<RotaryControl, numControls> controls;
    juce::Slider subFrequencySlider;
    juce::Label noteNameLabel;
    juce::Label noteFrequencyLabel;
    juce::ToggleButton invertButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> subFrequencyAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> invertAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> midiFollowAttachment;
    DisplayModeButton midiButton;
    DisplayModeButton waveformButton;
    DisplayModeButton spectrumButton;
    DisplayModeButton tooltipsButton;
    std::unique_ptr<HoverHelp> hoverHelp;
    juce::Image rasterTexture;

private:
    void setUpControl (int kind);
    void setUpSubFrequencySlider();
    void renderBackground (float pixelScale);

    // The background as last rendered: at which scale, and over which texture.
    juce::Image background;
    float backgroundScale = 0.0f;
    juce::Image backgroundTexture;

    JUCE_DECLARE_NON_COPYABLE (RasterComponent)
};
