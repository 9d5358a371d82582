#include "editor/HoverHelp.h"

HoverHelp::HoverHelp (juce::Component& ownerToWatch) : owner (ownerToWatch)
{
}

HoverHelp::~HoverHelp() = default;

void HoverHelp::mouseMove (const juce::MouseEvent&) {}
void HoverHelp::mouseEnter (const juce::MouseEvent&) {}
void HoverHelp::mouseExit (const juce::MouseEvent&) {}
void HoverHelp::mouseDown (const juce::MouseEvent&) {}
void HoverHelp::mouseDrag (const juce::MouseEvent&) {}
void HoverHelp::mouseUp (const juce::MouseEvent&) {}
void HoverHelp::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
void HoverHelp::paint (juce::Graphics&) {}
void HoverHelp::timerCallback() {}
void HoverHelp::updateHoverText (juce::Component*, juce::Point<int>, bool) {}
