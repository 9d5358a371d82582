#include "editor/DisplayModeButton.h"

DisplayModeButton::DisplayModeButton (const juce::String& text, int modeToUse)
    : juce::ToggleButton (text), mode (modeToUse)
{
    setName (text);
    setTooltip (text);
}

DisplayModeButton::~DisplayModeButton() = default;

void DisplayModeButton::paintButton (juce::Graphics&, bool, bool)
{
}
