/*
 * Drives the plug-in's Win32 editor through the CLAP gui extension: it checks which window APIs
 * are offered, creates the editor, embeds it in a top-level window the test owns, then resizes,
 * hides, shows, destroys and re-creates it. Changes to a Win32 child window arrive as window
 * messages, so each check on the child goes through waitUntil, which pumps this thread's queue
 * until the condition holds or a deadline passes. HostWindow owns the parent HWND for the whole
 * test and provides the child lookups the checks use. The test calls create, then set_parent, then
 * show, and calls destroy before HostWindow's destructor runs at scope end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ClapTestHost.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

using namespace clapTest;

// The plug-in window embedded into a Win32 window of ours, the Windows build's
// counterpart of ClapGuiTest.cpp. On Windows the host's own message loop runs
// the window's messages; here the test's loop plays that part.

namespace
{
    // Owns a visible top-level window whose procedure is DefWindowProcW, so it has no behaviour of
    // its own and serves only as the parent for the editor; copying is deleted, so one object
    // alone destroys the handle.
    class HostWindow
    {
    public:
        HostWindow()
        {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof (windowClass);
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = GetModuleHandleW (nullptr);
            windowClass.lpszClassName = className;
            // A second HostWindow in the same process would find the class already registered;
            // CreateWindowExW then uses that registration by name.
            RegisterClassExW (&windowClass);

            // WS_CLIPCHILDREN keeps the parent's own painting out of the area the embedded editor
            // covers.
            handle = CreateWindowExW (0, className, L"Dravone test host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                      0, 0, 1000, 800, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);

            // IsWindowVisible on the child is true only when every ancestor is visible too, so the
            // parent must be shown for the later visibility checks to pass.
            if (handle != nullptr)
                ShowWindow (handle, SW_SHOW);
        }

        ~HostWindow()
        {
            // Destroying the parent also destroys any child still attached to it.
            if (handle != nullptr)
                DestroyWindow (handle);
        }

        HostWindow (const HostWindow&) = delete;
        HostWindow& operator= (const HostWindow&) = delete;

        // The plug-in's window, when there is exactly one child.
        HWND onlyChild() const
        {
            // GW_CHILD gives the first child and GW_HWNDNEXT its next sibling; a null sibling
            // means there is exactly one child, otherwise nullptr is returned so a stray extra
            // window fails the check.
            HWND child = GetWindow (handle, GW_CHILD);
            return child != nullptr && GetWindow (child, GW_HWNDNEXT) == nullptr ? child : nullptr;
        }

        // Used after destroy, when the editor's window must have left the parent entirely.
        bool hasChildren() const { return GetWindow (handle, GW_CHILD) != nullptr; }

        // Stays null when CreateWindowExW fails; the test checks this before using it.
        HWND handle = nullptr;

    private:
        static constexpr const wchar_t* className = L"DravoneTestHostWindow";
    };

    // A layered child window would be painted whole, through
    // UpdateLayeredWindow, at every repaint, and only hosts whose manifest
    // allows layered children (Windows 8 on) could show it at all.
    bool isLayered (HWND window)
    {
        return (GetWindowLongPtrW (window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    }

    bool hasSize (HWND window, std::uint32_t width, std::uint32_t height)
    {
        RECT r {};
        // GetWindowRect measures the outer rectangle in screen coordinates, and the test expects
        // that to equal the size get_size reported.
        return GetWindowRect (window, &r) && (std::uint32_t) (r.right - r.left) == width
               && (std::uint32_t) (r.bottom - r.top) == height;
    }

    // Runs this thread's message loop, as a host's main thread does, until
    // the condition holds or two seconds have passed.
    bool waitUntil (const std::function<bool()>& condition)
    {
        // Two seconds is the upper bound on waiting for any one condition.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);

        for (;;)
        {
            MSG message;

            // Every queued message is dispatched before the condition is tested, so work that
            // arrives as window messages has been handled when it is checked.
            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }

            // The condition is tested before the deadline, so a condition that has become true
            // returns true even if the pump itself ran past two seconds.
            if (condition())
                return true;

            if (std::chrono::steady_clock::now() > deadline)
                return false;

            // The 10 ms sleep keeps the loop from spinning; the deadline can be overshot by about
            // one sleep plus one pump.
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }
}

// Each step builds on the one before, so an ASSERT stops the test where later steps would have
// nothing to work on.
TEST (ClapGui, EmbedsShowsResizesAndRemovesTheEditor)
{
    HostWindow parent;
    ASSERT_NE (parent.handle, nullptr) << "no window: the Win32 window test needs a display (scripts/test-windows gives wine one)";

    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* plugin = instance.plugin;
    const auto& gui = instance.gui();

    // Only embedded win32 is offered: the floating form and other APIs are refused.
    EXPECT_TRUE (gui.is_api_supported (plugin, "win32", false));
    EXPECT_FALSE (gui.is_api_supported (plugin, "win32", true));
    EXPECT_FALSE (gui.is_api_supported (plugin, "x11", false));

    const char* api = nullptr;
    // Preset to true so that EXPECT_FALSE below proves get_preferred_api wrote the value.
    bool floating = true;
    ASSERT_TRUE (gui.get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, "win32");
    EXPECT_FALSE (floating);

    std::uint32_t width = 0, height = 0;
    // Before create there is no window, so get_size must fail.
    EXPECT_FALSE (gui.get_size (plugin, &width, &height)) << "no window yet";
    EXPECT_FALSE (gui.create (plugin, "win32", true)) << "floating";
    EXPECT_FALSE (gui.create (plugin, "x11", false));

    // Once this succeeds, the failure of an identical create below can only come from a window
    // already existing.
    ASSERT_TRUE (gui.create (plugin, "win32", false));
    EXPECT_TRUE (host.activeTimers.empty()) << "the host's message loop runs the window, not a host timer";
    EXPECT_FALSE (gui.create (plugin, "win32", false)) << "a second window at once";

    // The size is known right after create, before any parent is attached, and is what the child's
    // rectangle is later compared with.
    ASSERT_TRUE (gui.get_size (plugin, &width, &height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    // Names our window as the parent; the same struct is reused for the second embedding.
    clap_window window {};
    window.api = "win32";
    window.win32 = parent.handle;
    ASSERT_TRUE (gui.set_parent (plugin, &window));
    ASSERT_TRUE (gui.show (plugin));

    // The editor's window is now a child of ours, visible, at its size.
    ASSERT_TRUE (waitUntil ([&] { return parent.onlyChild() != nullptr; }));
    const HWND child = parent.onlyChild();
    EXPECT_FALSE (isLayered (child));
    // Visibility and size may only settle after messages are handled, so both are polled together.
    EXPECT_TRUE (waitUntil ([&] { return IsWindowVisible (child) && hasSize (child, width, height); }));

    // The branch follows the plug-in's own answer; a fixed-size editor must accept its current
    // size and refuse any other.
    if (gui.can_resize (plugin))
    {
        clap_gui_resize_hints hints {};
        ASSERT_TRUE (gui.get_resize_hints (plugin, &hints));
        EXPECT_TRUE (hints.can_resize_horizontally);
        EXPECT_TRUE (hints.can_resize_vertically);

        // For example, a 600×400 editor asks for 720×490; adjust_size may change these to a size
        // the plug-in allows, and the adjusted values are what set_size, get_size and the child's
        // rectangle are compared with.
        std::uint32_t newWidth = width + 120, newHeight = height + 90;
        ASSERT_TRUE (gui.adjust_size (plugin, &newWidth, &newHeight));
        ASSERT_TRUE (gui.set_size (plugin, newWidth, newHeight));

        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui.get_size (plugin, &w, &h));
        EXPECT_EQ (w, newWidth);
        EXPECT_EQ (h, newHeight);
        EXPECT_TRUE (waitUntil ([&] { return hasSize (child, newWidth, newHeight); }));
        EXPECT_TRUE (host.resizeRequests.empty()) << "a size the host set is not asked for again";
    }
    else
    {
        EXPECT_TRUE (gui.set_size (plugin, width, height));
        EXPECT_FALSE (gui.set_size (plugin, width + 100, height));
    }

    ASSERT_TRUE (gui.hide (plugin));
    EXPECT_TRUE (waitUntil ([&] { return ! IsWindowVisible (child); }));
    ASSERT_TRUE (gui.show (plugin));
    // IsWindowVisible returns a BOOL, so it is compared with FALSE to give the lambda a bool.
    EXPECT_TRUE (waitUntil ([&] { return IsWindowVisible (child) != FALSE; }));

    // destroy returns nothing, so its effect is judged by the parent losing its child.
    gui.destroy (plugin);
    EXPECT_TRUE (waitUntil ([&] { return ! parent.hasChildren(); }));

    // The window can be opened again after it was closed.
    ASSERT_TRUE (gui.create (plugin, "win32", false));
    // show is not called this time: the check is only that a new child is attached and is again
    // not layered.
    ASSERT_TRUE (gui.set_parent (plugin, &window));
    ASSERT_TRUE (waitUntil ([&] { return parent.onlyChild() != nullptr; }));
    EXPECT_FALSE (isLayered (parent.onlyChild()));
    // Destroyed here, before HostWindow's destructor destroys the parent.
    gui.destroy (plugin);
}

// The host is set not to offer timers, and no parent or display is involved; creating the embedded
// window must still succeed.
TEST (ClapGui, RunsTheWindowWithoutTheHostsTimer)
{
    Host host;
    host.offerTimers = false;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);

    ASSERT_TRUE (instance.gui().create (instance.plugin, "win32", false));
    instance.gui().destroy (instance.plugin);
}
