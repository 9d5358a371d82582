#include "ClapEditorFrame.h"

ClapEditorFrame::ClapEditorFrame (juce::Component& contentIn) : content (contentIn)
{
    setOpaque (true);
    addAndMakeVisible (content);
    content.setTopLeftPosition (0, 0);
    setSize (content.getWidth(), content.getHeight());
}

ClapEditorFrame::~ClapEditorFrame()
{
    removeChildComponent (&content);
}

void ClapEditorFrame::paint (juce::Graphics& g)
{
    // Wherever the editor leaves a pixel unpainted.
    g.fillAll (juce::Colours::black);
}

void ClapEditorFrame::childBoundsChanged (juce::Component*)
{
    setSize (content.getWidth(), content.getHeight());
}

void ClapEditorFrame::resized()
{
    // When the window is resized from outside (its native window by the host,
    // say), the editor takes the new size, as it did while it was the window
    // itself. When the frame only followed the editor, this changes nothing.
    content.setBounds (getLocalBounds());
}
