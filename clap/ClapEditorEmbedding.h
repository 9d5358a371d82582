#pragma once

#include "ClapJuce.h"
#include "ClapAbi.h"
#include "ClapEditorFrame.h"

// The plug-in window inside a CLAP host's X11 window: the editor, inside an
// opaque frame (ClapEditorFrame). While it exists the host's main thread is
// JUCE's message thread, and the host's timer (see ClapPlugin) dispatches
// JUCE's pending messages, since the library offers the host no file
// descriptors to watch. On Windows the window sits inside the host's HWND and
// the host's message loop dispatches JUCE's messages.
//
// Sizes towards the host are physical pixels; the editor works in logical ones.
class ClapEditorEmbedding : private juce::ComponentListener
{
public:
    ClapEditorEmbedding (juce::AudioProcessor& processor, const clapabi::clap_host& host,
                         const clapabi::clap_host_gui* hostGui);
    ~ClapEditorEmbedding() override;

    bool hasEditor() const noexcept { return editor != nullptr; }

    // The host's window: an X11 window ID, or an HWND on Windows.
    bool setParent (void* nativeParent);
    bool show();
    bool hide();

    bool getSize (std::uint32_t& width, std::uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (clapabi::clap_gui_resize_hints& hints) const;
    bool adjustSize (std::uint32_t& width, std::uint32_t& height) const;
    bool setSize (std::uint32_t width, std::uint32_t height);

    void dispatchPendingMessages();

private:
    double physicalScale() const;
    juce::Rectangle<int> constrainLogical (juce::Rectangle<int> wanted) const;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    const clapabi::clap_host& host;
    const clapabi::clap_host_gui* hostGui = nullptr;

   #if JUCE_LINUX || JUCE_BSD
    // Declared before the editor so that it outlives it: the editor must be
    // deleted while this thread is still JUCE's message thread.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
   #endif
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<ClapEditorFrame> frame;
    bool settingSizeForHost = false;
};
