#pragma once

#include "ClapJuce.h"

// What goes into the host's window: an opaque component that holds the editor
// as its only child and has its size. The editor paints nothing of its own and
// is not opaque, and JUCE gives a component that is not opaque a
// semi-transparent native window (a 32-bit ARGB visual on X11, a layered
// child HWND on Windows). Behind this frame the editor lives in a plain child
// window, as it does in JUCE's own plug-in clients.
class ClapEditorFrame : public juce::Component
{
public:
    explicit ClapEditorFrame (juce::Component& content);
    ~ClapEditorFrame() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

private:
    juce::Component& content;

    JUCE_DECLARE_NON_COPYABLE (ClapEditorFrame)
};
