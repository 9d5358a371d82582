/*
 * Hosts the processor's editor inside a native window supplied by the host and answers the host's
 * size questions in physical pixels. The constructor creates the editor and wraps it in a
 * ClapEditorFrame. setParent puts the frame on the desktop as a child of the host window, after
 * which show and hide toggle it. Size queries convert between the editor's logical pixels and the
 * host's physical ones through physicalScale, and constrainLogical applies the editor's
 * constrainer in logical units. When the editor resizes itself, componentMovedOrResized asks the
 * host to follow, unless setSize caused the resize, which it marks through settingSizeForHost.
 */
#include "ClapEditorEmbedding.h"

#include <cmath>
#include <numeric>

ClapEditorEmbedding::ClapEditorEmbedding (juce::AudioProcessor& processor, const clapabi::clap_host& hostIn,
                                          const clapabi::clap_host_gui* hostGuiIn)
    : host (hostIn), hostGui (hostGuiIn)
{
    // eventLoop is constructed by now, so this thread is the message thread.
    editor.reset (processor.createEditorIfNeeded());

    // Without an editor, frame stays null, and the methods that reach the frame test editor first.
    if (editor != nullptr)
    {
        frame = std::make_unique<ClapEditorFrame> (*editor);
        // Listening lets componentMovedOrResized pass the editor's own resizes on to the host.
        editor->addComponentListener (this);
    }
}

ClapEditorEmbedding::~ClapEditorEmbedding()
{
    if (editor != nullptr)
    {
        // Detached first, so no resize callback reaches this object while the editor is being torn
        // down.
        editor->removeComponentListener (this);
        frame->setVisible (false);
        frame->removeFromDesktop();

        // As JUCE's own clients do before they delete an editor: no menu may
        // outlive the component that opened it, and the processor forgets
        // the editor.
        juce::PopupMenu::dismissAllActiveMenus();
        // The processor is told its editor is going before the unique_ptr deletes it.
        editor->processor.editorBeingDeleted (editor.get());
        editor.reset();
        frame.reset();
    }
}

bool ClapEditorEmbedding::setParent (void* nativeParent)
{
    // A null parent, or no editor, fails without touching the frame.
    if (editor == nullptr || nativeParent == nullptr)
        return false;

    // The peer becomes a child of the host's window: JUCE creates its native
    // window with the given native window as parent.
    frame->addToDesktop (0, nativeParent);
    frame->setVisible (true);
    // Success means JUCE actually created a native peer for the frame.
    return frame->getPeer() != nullptr;
}

bool ClapEditorEmbedding::show()
{
    if (editor == nullptr)
        return false;

    frame->setVisible (true);
    return true;
}

bool ClapEditorEmbedding::hide()
{
    if (editor == nullptr)
        return false;

    frame->setVisible (false);
    return true;
}

// Physical pixels per logical pixel: from the frame's own peer once it is on the desktop, else
// from the primary display, else 1.
double ClapEditorEmbedding::physicalScale() const
{
    if (frame != nullptr)
        if (auto* peer = frame->getPeer())
            return peer->getPlatformScaleFactor();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;

    return 1.0;
}

bool ClapEditorEmbedding::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    const auto scale = physicalScale();
    // Example: a 400×300 editor at scale 1.5 reports 600×450.
    width = (std::uint32_t) juce::roundToInt (editor->getWidth() * scale);
    height = (std::uint32_t) juce::roundToInt (editor->getHeight() * scale);
    return true;
}

bool ClapEditorEmbedding::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

bool ClapEditorEmbedding::getResizeHints (clapabi::clap_gui_resize_hints& hints) const
{
    if (editor == nullptr)
        return false;

    const bool resizable = editor->isResizable();
    hints.can_resize_horizontally = resizable;
    hints.can_resize_vertically = resizable;
    hints.preserve_aspect_ratio = false;
    hints.aspect_ratio_width = 0;
    hints.aspect_ratio_height = 0;

    // A fixed aspect ratio is reported only for a resizable editor with a constrainer; otherwise
    // the hints keep preserve_aspect_ratio false.
    if (auto* constrainer = editor->getConstrainer(); resizable && constrainer != nullptr)
    {
        const double ratio = constrainer->getFixedAspectRatio();

        if (ratio > 0.0)
        {
            // A ratio of whole numbers, as exact as 1/10000 allows.
            auto w = (std::uint32_t) std::llround (ratio * 10000.0);
            std::uint32_t h = 10000;
            const auto divisor = std::gcd (w, h);
            hints.preserve_aspect_ratio = true;
            hints.aspect_ratio_width = w / divisor;
            hints.aspect_ratio_height = h / divisor;
        }
    }

    return true;
}

// The caller must make sure the editor exists; adjustSize does so through canResize.
juce::Rectangle<int> ClapEditorEmbedding::constrainLogical (juce::Rectangle<int> wanted) const
{
    auto* constrainer = editor->getConstrainer();

    if (constrainer == nullptr)
        return wanted;

    const auto clampWidth = [constrainer] (int w) { return juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), w); };
    const auto clampHeight = [constrainer] (int h) { return juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), h); };

    int w = clampWidth (wanted.getWidth());
    int h = clampHeight (wanted.getHeight());

    if (const double ratio = constrainer->getFixedAspectRatio(); ratio > 0.0)
    {
        // Keep whichever side needs the smaller window, so the result fits
        // into what the host offered, then respect the limits again.
        const int hFromW = juce::roundToInt (w / ratio);

        // Example with ratio 2: a wanted 1000×400 gives hFromW 500, more than 400, so w becomes
        // 800 and the result is 800×400; a wanted 600×400 gives 600×300.
        if (hFromW <= h)
            h = hFromW;
        else
            w = juce::roundToInt (h * ratio);

        w = clampWidth (w);
        h = clampHeight (h);
    }

    return { w, h };
}

bool ClapEditorEmbedding::adjustSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (! canResize())
        return false;

    const auto scale = physicalScale();
    // Example: at scale 2 with a ratio of 2, the host's 800×600 becomes 400×300 logical, then
    // 400×200, and 800×400 is returned.
    const auto logical = constrainLogical ({ juce::roundToInt (width / scale), juce::roundToInt (height / scale) });
    width = (std::uint32_t) juce::roundToInt (logical.getWidth() * scale);
    height = (std::uint32_t) juce::roundToInt (logical.getHeight() * scale);
    return true;
}

bool ClapEditorEmbedding::setSize (std::uint32_t width, std::uint32_t height)
{
    if (editor == nullptr)
        return false;

    // A fixed-size editor accepts only the size it already has.
    if (! canResize())
    {
        std::uint32_t w = 0, h = 0;
        getSize (w, h);
        return w == width && h == height;
    }

    auto adjustedWidth = width, adjustedHeight = height;
    adjustSize (adjustedWidth, adjustedHeight);

    const auto scale = physicalScale();
    // Marks the resize as the host's, so componentMovedOrResized does not send it back as a resize
    // request.
    const juce::ScopedValueSetter<bool> fromHost (settingSizeForHost, true);
    editor->setSize (juce::roundToInt (adjustedWidth / scale), juce::roundToInt (adjustedHeight / scale));

    // Returns true only if the final size equals the host's request exactly, so a request that the
    // constraints altered returns false.
    std::uint32_t w = 0, h = 0;
    getSize (w, h);
    return w == width && h == height;
}

// The host's timer calls this to run JUCE's queued messages on this thread on Linux and BSD;
// elsewhere it does nothing.
void ClapEditorEmbedding::dispatchPendingMessages()
{
   #if JUCE_LINUX || JUCE_BSD
    eventLoop->processPendingEvents();
   #endif
}

void ClapEditorEmbedding::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The editor changed its own size (a scale chosen in the window, say):
    // ask the host to follow.
    if (! wasResized || settingSizeForHost || hostGui == nullptr || hostGui->request_resize == nullptr)
        return;

    std::uint32_t w = 0, h = 0;

    if (getSize (w, h))
        hostGui->request_resize (&host, w, h);
}
