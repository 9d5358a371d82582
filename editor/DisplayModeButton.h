#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small toggle that draws an icon instead of its text. The mode picks the
// icon and how hover, press, focus and the on state show; everything else
// (radio group, attachment, click handler, help text) comes from its owner.
class DisplayModeButton : public juce::ToggleButton
{
public:
    enum Mode : int
    {
        waveformIcon = 0,
        spectrumIcon = 1,
        tooltipsIcon = 2,
        midiIcon = 3
    };

    DisplayModeButton (const juce::String& text, int mode);
    ~DisplayModeButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const int mode;

private:
    JUCE_DECLARE_NON_COPYABLE (DisplayModeButton)
};
