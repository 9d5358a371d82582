#include "ClapEditorFrame.h"

ClapEditorFrame::ClapEditorFrame (juce::Component& contentIn) : content (contentIn)
{
    setOpaque (true);
    addAndMakeVisible (content);
    content.setTopLeftPosition (0, 0);
    childBoundsChanged (&content);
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
    const juce::ScopedValueSetter<bool> following (followingContent, true);
    setSize (content.getWidth(), content.getHeight());
}

void ClapEditorFrame::resized()
{
    // The window was resized from outside (its native window by the host, say):
    // the editor takes the new size, as it did while it was the window itself.
    if (! followingContent)
        content.setBounds (getLocalBounds());
}
