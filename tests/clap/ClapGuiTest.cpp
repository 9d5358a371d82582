#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "ClapTestHost.h"
#include "DesktopDriver.h"
#include "TolerantXErrors.h"

// Last: Xlib's macros would clash with the headers above.
#include "X11Connection.h"

using namespace clapTest;

// The plug-in window embedded into a real X11 window of ours. Under CI this
// runs inside xvfb-run; without any X server it is skipped.

namespace
{
    // Lets the plug-in's window work (its messages run from the host timer)
    // until the condition holds or eight seconds have passed.
    bool waitUntil (const Instance& instance, const X11Connection& x, const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (8);

        for (;;)
        {
            instance.tickTimers();
            XSync (x.display, False);

            if (condition())
                return true;

            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }
}

TEST (ClapGui, EmbedsShowsResizesAndRemovesTheEditor)
{
    if (! desktop::haveDisplay())
        GTEST_SKIP() << "DISPLAY is not set: the embedding test needs an X server (scripts/test runs it under xvfb-run)";

    X11Connection x;
    ASSERT_NE (x.display, nullptr) << "DISPLAY is set but cannot be opened";
    const TolerantXErrors errors;
    const desktop::TemporaryHome home;   // the editor keeps its scale in the user's settings folder

    const Window parent = x.createWindow (0, 0, 1000, 800);

    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* plugin = instance.plugin;
    const auto& gui = instance.gui();

    EXPECT_TRUE (gui.is_api_supported (plugin, "x11", false));
    EXPECT_FALSE (gui.is_api_supported (plugin, "x11", true));
    EXPECT_FALSE (gui.is_api_supported (plugin, "wayland", false));

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui.get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, "x11");
    EXPECT_FALSE (floating);

    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui.get_size (plugin, &width, &height)) << "no window yet";
    EXPECT_FALSE (gui.create (plugin, "x11", true)) << "floating";
    EXPECT_FALSE (gui.create (plugin, "win32", false));

    ASSERT_TRUE (gui.create (plugin, "x11", false));
    EXPECT_EQ (host.activeTimers.size(), 1u) << "the window's messages run from one host timer";
    EXPECT_FALSE (gui.create (plugin, "x11", false)) << "a second window at once";

    ASSERT_TRUE (gui.get_size (plugin, &width, &height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    clap_window window {};
    window.api = "x11";
    window.x11 = parent;
    ASSERT_TRUE (gui.set_parent (plugin, &window));
    ASSERT_TRUE (gui.show (plugin));

    // An opaque window, as the host's own: a 32-bit ARGB child would make the
    // X server composite it into the host's window at every repaint.
    const auto expectOpaqueChild = [&] (Window child)
    {
        EXPECT_EQ (x.attributesOf (child).depth, x.attributesOf (parent).depth);
        EXPECT_NE (x.attributesOf (child).depth, 32);
    };

    // The editor's X11 window is now a child of ours, mapped, at its size.
    ASSERT_TRUE (waitUntil (instance, x, [&] { return x.childrenOf (parent).size() == 1; }));
    const Window child = x.childrenOf (parent).front();
    expectOpaqueChild (child);
    EXPECT_TRUE (waitUntil (instance, x, [&]
    {
        const auto a = x.attributesOf (child);
        return a.map_state == IsViewable && (std::uint32_t) a.width == width && (std::uint32_t) a.height == height;
    }));

    if (gui.can_resize (plugin))
    {
        clap_gui_resize_hints hints {};
        ASSERT_TRUE (gui.get_resize_hints (plugin, &hints));
        EXPECT_TRUE (hints.can_resize_horizontally);
        EXPECT_TRUE (hints.can_resize_vertically);

        std::uint32_t newWidth = width + 120, newHeight = height + 90;
        ASSERT_TRUE (gui.adjust_size (plugin, &newWidth, &newHeight));
        ASSERT_TRUE (gui.set_size (plugin, newWidth, newHeight));

        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui.get_size (plugin, &w, &h));
        EXPECT_EQ (w, newWidth);
        EXPECT_EQ (h, newHeight);
        EXPECT_TRUE (waitUntil (instance, x, [&]
        {
            const auto a = x.attributesOf (child);
            return (std::uint32_t) a.width == newWidth && (std::uint32_t) a.height == newHeight;
        }));
        EXPECT_TRUE (host.resizeRequests.empty()) << "a size the host set is not asked for again";
    }
    else
    {
        EXPECT_TRUE (gui.set_size (plugin, width, height));
        EXPECT_FALSE (gui.set_size (plugin, width + 100, height));
    }

    ASSERT_TRUE (gui.hide (plugin));
    EXPECT_TRUE (waitUntil (instance, x, [&] { return x.attributesOf (child).map_state != IsViewable; }));
    ASSERT_TRUE (gui.show (plugin));
    EXPECT_TRUE (waitUntil (instance, x, [&] { return x.attributesOf (child).map_state == IsViewable; }));

    gui.destroy (plugin);
    EXPECT_TRUE (host.activeTimers.empty());
    XSync (x.display, False);
    EXPECT_TRUE (waitUntil (instance, x, [&] { return x.childrenOf (parent).empty(); }));

    // The window can be opened again after it was closed.
    ASSERT_TRUE (gui.create (plugin, "x11", false));
    ASSERT_TRUE (gui.set_parent (plugin, &window));
    ASSERT_TRUE (waitUntil (instance, x, [&] { return x.childrenOf (parent).size() == 1; }));
    expectOpaqueChild (x.childrenOf (parent).front());
    gui.destroy (plugin);

    XDestroyWindow (x.display, parent);
    XSync (x.display, False);
}

TEST (ClapGui, NeedsTheHostsTimerToRunTheWindow)
{
    Host host;
    host.offerTimers = false;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);

    EXPECT_FALSE (instance.gui().create (instance.plugin, "x11", false));
}
