#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look: its palette, the knobs, their value boxes and the toggle
// buttons. Per-knob variants come from the slider's component properties
// ("compactControl", "centreOriginTrack", "hideValueTrack", "shapeSymbols"),
// read afresh at every call so that a changed property shows at the next
// repaint or layout.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    const juce::Colour backgroundColour;
    const juce::Colour textColour;
    const juce::Colour accentColour;

private:
    JUCE_DECLARE_NON_COPYABLE (CustomLookAndFeel)
};
