#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The hover-help bubble. It listens to every mouse event inside its owner and,
// once the mouse has rested on a control with a help text for 450 ms, shows
// that text near the point where it was taken. It never takes a click itself.
class HoverHelp : public juce::Component, public juce::Timer
{
public:
    explicit HoverHelp (juce::Component& owner);
    ~HoverHelp() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    static constexpr int delayMs = 450;

    juce::Component& owner;
    juce::String currentText;
    juce::Point<int> lastMousePosition;
    juce::TextLayout layout;

private:
    void updateHoverText (juce::Component* eventComponent, juce::Point<int> positionInOwner, bool clear);

    JUCE_DECLARE_NON_COPYABLE (HoverHelp)
};
