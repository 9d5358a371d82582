#include "editor/CustomLookAndFeel.h"

CustomLookAndFeel::CustomLookAndFeel()
    : backgroundColour (0xff151e24), textColour (0xffd6e4ec), accentColour (0xff71d9e9)
{
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return LookAndFeel_V4::getComboBoxFont (box);
}

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
}

juce::Label* CustomLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    return LookAndFeel_V4::createSliderTextBox (slider);
}

juce::Slider::SliderLayout CustomLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout (slider);
}
