// The plug-in window as our CLAP test host shows it: embedded into a real X11
// window of ours, used with the real mouse pointer and read back from
// screenshots; the host learns of changes through the params and gui
// extensions, as a real host would. Under CI this runs inside xvfb-run;
// without an X server it is skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "ClapTestHost.h"
#include "EditorWindowChecks.h"
#include "TolerantXErrors.h"

// Last: Xlib's macros would clash with the headers above.
#include "X11Connection.h"

using namespace clapTest;

namespace
{
    // Each test's screenshots and other files go to their own folder under clap-window, named
    // after the running test.
    juce::File artefactsFolder()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return juce::File (DRAVONE_TEST_ARTEFACTS_DIR).getChildFile ("clap-window").getChildFile (test->name());
    }

    class ClapWindow : public ::testing::Test
    {
    protected:
        // The steps run in order, and each ASSERT stops SetUp early; TearDown then undoes only
        // what was made.
        void SetUp() override
        {
            if (! desktop::haveDisplay())
                GTEST_SKIP() << "DISPLAY is not set: the window tests need an X server (scripts/test runs them under xvfb-run)";

            const auto missing = desktop::missingTools();
            ASSERT_TRUE (missing.isEmpty()) << "missing " << missing << " (scripts/deps installs them)";
            ASSERT_NE (x.display, nullptr) << "DISPLAY is set but cannot be opened";

            // Made before any window and reset last in TearDown, so it spans every X call of the
            // test.
            xErrors = std::make_unique<TolerantXErrors>();
            home = std::make_unique<desktop::TemporaryHome>();   // the editor keeps its scale in the user's settings folder
            // The host's window is 1200 x 800, larger than the design size, and placed at the
            // placement's origin.
            parent = x.createWindow (placement.origin.x, placement.origin.y, 1200, 800);

            instance = std::make_unique<Instance> (host);
            ASSERT_NE (instance->plugin, nullptr);
            // false asks for a window embedded in the parent, not a floating one.
            ASSERT_TRUE (gui().create (plugin(), "x11", false));
            guiCreated = true;

            clap_window window {};
            window.api = "x11";
            window.x11 = parent;
            ASSERT_TRUE (gui().set_parent (plugin(), &window));
            ASSERT_TRUE (gui().show (plugin()));

            // The plug-in's window appears later, as the parent's only child, hence the wait.
            ASSERT_TRUE (driver.waitUntil ([this] { return x.childrenOf (parent).size() == 1; }));
            pluginWindow = x.childrenOf (parent).front();
            ASSERT_TRUE (driver.waitUntil ([this] { return x.attributesOf (pluginWindow).map_state == IsViewable; }));

            std::uint32_t width = 0, height = 0;
            ASSERT_TRUE (gui().get_size (plugin(), &width, &height));
            // Before any resize the editor reports its design size.
            ASSERT_EQ (width, (std::uint32_t) editorWindow::designWidth);
            ASSERT_EQ (height, (std::uint32_t) editorWindow::designHeight);

            int screenX = 0, screenY = 0;
            x.screenPositionOf (pluginWindow, screenX, screenY);
            // The plug-in window must sit at the parent's top-left, so the placement's design
            // coordinates map straight onto the screen.
            ASSERT_EQ (juce::Point<int> (screenX, screenY), placement.origin);
        }

        void TearDown() override
        {
            // destroy is sent only if create succeeded, and before the instance is destroyed.
            if (guiCreated)
                gui().destroy (plugin());

            instance = nullptr;

            // The parent is destroyed only after the plug-in has been torn down.
            if (parent != 0)
                XDestroyWindow (x.display, parent);

            // XSync waits for the server to handle the destroy requests before the temporary home
            // and the X error object are removed.
            if (x.display != nullptr)
                XSync (x.display, False);

            home = nullptr;
            xErrors = nullptr;
        }

        const clap_plugin* plugin() const { return instance->plugin; }
        const clap_plugin_gui& gui() const { return instance->gui(); }

        // What the host has been told: the plug-in asks for a flush, and the
        // flush hands over the values and gestures that the window made.
        void receiveParameterChanges()
        {
            // Flushes only when the plug-in has asked since the last flush, so calling this inside
            // a wait loop costs nothing otherwise.
            if (host.flushRequests == flushesHandled)
                return;

            flushesHandled = host.flushRequests;
            InputEvents in;
            OutputEvents out;
            // No input events are sent; the flush only collects what the plug-in pushes.
            instance->params().flush (plugin(), in.get(), out.get());

            for (const auto& e : out.events)
            {
                // hostValues keeps the latest value per parameter, as a host would, while gesture
                // begins and ends are counted.
                if (e.header.type == eventParamValue)
                    hostValues[e.param.param_id] = e.param.value;
                else if (e.header.type == eventParamGestureBegin)
                    ++gestureBegins[e.gesture.param_id];
                else if (e.header.type == eventParamGestureEnd)
                    ++gestureEnds[e.gesture.param_id];
            }
        }

        juce::String hostText (const char* id)
        {
            receiveParameterChanges();
            const auto paramId = javaStyleHash (id);
            double value = 0.0;

            // A value the plug-in reported through a flush wins; otherwise the plug-in is asked
            // for its current value.
            if (const auto found = hostValues.find (paramId); found != hostValues.end())
                value = found->second;
            else if (! instance->params().get_value (plugin(), paramId, &value))
                return "(no such parameter)";

            char text[256] {};
            // The text is what the plug-in itself gives the host for that value.
            instance->params().value_to_text (plugin(), paramId, value, text, sizeof (text));
            return juce::String::fromUTF8 (text);
        }

        editorWindow::HostText hostTexts()
        {
            // The lambda keeps this, so the HostText must not outlive the fixture.
            return [this] (const char* id) { return hostText (id); };
        }

        bool pluginWindowHasSize (int width, int height) const
        {
            const auto attributes = x.attributesOf (pluginWindow);
            return attributes.width == width && attributes.height == height;
        }

        void expectOneGesture (const char* id)
        {
            // The value can reach the host before the release that ends the
            // gesture has been handled: wait for the end, then count.
            driver.waitUntil ([&] { receiveParameterChanges(); return gestureEnds[javaStyleHash (id)] > 0; });
            // waitUntil's answer is ignored; if the end never arrived, the counts below fail.
            // Exactly one begin and one end means a single drag made a single gesture.
            receiveParameterChanges();
            EXPECT_EQ (gestureBegins[javaStyleHash (id)], 1) << id;
            EXPECT_EQ (gestureEnds[javaStyleHash (id)], 1) << id;
        }

        // The plug-in window's top-left on screen, at 40, 30, and the design drawn at scale 1.
        const editorWindow::Placement placement { { 40, 30 }, 1.0f };
        X11Connection x;
        std::unique_ptr<TolerantXErrors> xErrors;
        std::unique_ptr<desktop::TemporaryHome> home;
        Window parent = 0, pluginWindow = 0;
        Host host;
        std::unique_ptr<Instance> instance;
        bool guiCreated = false;

        int flushesHandled = 0;
        std::map<clap_id, double> hostValues;
        std::map<clap_id, int> gestureBegins, gestureEnds;

        // The plug-in's window runs on the host's timer.
        desktop::Driver driver { [this]
                                 {
                                     // Declared last, the driver is built after, and destroyed
                                     // before, the members its callback reads. instance is checked
                                     // because it is null before SetUp creates it and after
                                     // TearDown.
                                     if (instance != nullptr)
                                         instance->tickTimers();

                                     // Lets the X server process what the timers requested before
                                     // the driver looks again.
                                     if (x.display != nullptr)
                                         XSync (x.display, False);
                                 },
                                 artefactsFolder() };
    };
}

TEST_F (ClapWindow, PaintsPanelsAndKnobsAsDesigned)
{
    const auto shot = editorWindow::waitForDesignedWindow (driver, placement, "painted");
    editorWindow::expectPaintedAsDesigned (shot, placement);
}

TEST_F (ClapWindow, TurningAKnobReachesTheHost)
{
    editorWindow::waitForDesignedWindow (driver, placement, "painted");
    editorWindow::expectKnobTurnReachesHost (driver, placement, hostTexts());
    expectOneGesture ("output");
}

TEST_F (ClapWindow, DraggingTheThresholdLineReachesTheHost)
{
    editorWindow::waitForDesignedWindow (driver, placement, "painted");
    editorWindow::expectThresholdDragReachesHost (driver, placement, hostTexts());
    expectOneGesture ("threshold");
}

TEST_F (ClapWindow, RestingOnAKnobShowsItsHelp)
{
    editorWindow::waitForDesignedWindow (driver, placement, "painted");
    editorWindow::expectHoverBubble (driver, placement);
}

TEST_F (ClapWindow, ResizesWithTheDesignsRatioAndLimits)
{
    ASSERT_TRUE (gui().can_resize (plugin()));

    clap_gui_resize_hints hints {};
    ASSERT_TRUE (gui().get_resize_hints (plugin(), &hints));
    EXPECT_TRUE (hints.can_resize_horizontally);
    EXPECT_TRUE (hints.can_resize_vertically);
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    ASSERT_GT (hints.aspect_ratio_height, 0u);

    // A host that keeps the hinted ratio meets the limits at whole pixels.
    const double ratio = (double) hints.aspect_ratio_width / (double) hints.aspect_ratio_height;
    EXPECT_NEAR (ratio, 1060.0 / 666.0, 1.0e-4);
    EXPECT_EQ (std::lround (2120.0 / ratio), 1332);
    EXPECT_EQ (std::lround (848.0 / ratio), 533);

    // The largest size of the design's ratio that fits what the host offers,
    // within 848 x 533 to 2120 x 1332.
    struct Case { const char* what; std::uint32_t offeredWidth, offeredHeight, width, height; };
    // Worked: 1300 x 1000 keeps the width, and 1300 * 666 / 1060 ≈ 816.8 gives 817. 1300 x 733
    // keeps the height, and 733 * 1060 / 666 ≈ 1166.6 gives 1167. 900 x 2000 gives 900 * 666 /
    // 1060 ≈ 565.5, so 565. 3000 x 600 gives 600 * 1060 / 666 ≈ 954.95, so 955.
    const Case cases[] = {
        { "the design size",           1060, 666,  1060, 666 },
        { "below the minimum",         100,  100,  848,  533 },
        { "above the maximum",         5000, 5000, 2120, 1332 },
        { "taller than the ratio",     1300, 1000, 1300, 817 },
        { "wider than the ratio",      1300, 733,  1167, 733 },
        { "much taller than wide",     900,  2000, 900,  565 },
        { "much wider than tall",      3000, 600,  955,  600 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto width = c.offeredWidth, height = c.offeredHeight;
        ASSERT_TRUE (gui().adjust_size (plugin(), &width, &height));
        EXPECT_EQ (width, c.width);
        EXPECT_EQ (height, c.height);
    }

    // At 1166 x 733 the window draws the design scaled by 1.1.
    ASSERT_TRUE (gui().set_size (plugin(), 1166, 733));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui().get_size (plugin(), &width, &height));
    EXPECT_EQ (width, 1166u);
    EXPECT_EQ (height, 733u);
    // get_size answers at once, but the X window follows later, hence the wait.
    ASSERT_TRUE (driver.waitUntil ([this] { return pluginWindowHasSize (1166, 733); }));

    const editorWindow::Placement scaled { placement.origin, 1.1f };
    const auto shot = editorWindow::waitForDesignedWindow (driver, scaled, "scaled-1.1");
    editorWindow::expectPaintedAsDesigned (shot, scaled);

    EXPECT_TRUE (host.resizeRequests.empty()) << "a size the host set is not asked for again";
}

TEST_F (ClapWindow, CornerDragAsksTheHostToResize)
{
    editorWindow::waitForDesignedWindow (driver, placement, "painted");

    // Both sides inside the limits, and the height within one pixel of width * 666 / 1060.
    const auto expectKeepsRatioAndLimits = [] (std::pair<std::uint32_t, std::uint32_t> size)
    {
        const auto [width, height] = size;
        EXPECT_GE (width, 848u);
        EXPECT_LE (width, 2120u);
        EXPECT_GE (height, 533u);
        EXPECT_LE (height, 1332u);
        EXPECT_NEAR ((double) height, width * 666.0 / 1060.0, 1.0) << width << " x " << height;
    };

    // JUCE's corner handle, 18 pixels square, sits in the bottom-right corner.
    const auto corner = placement.origin + juce::Point<int> (1060 - 9, 666 - 9);
    // The handle's centre lies 9 pixels in from each edge of the 1060 x 666 window. Dragging it
    // 500 left and 400 up aims at 560 x 266, below the minimum, so the last request must be the
    // minimum of 848 x 533.
    ASSERT_TRUE (driver.drag (corner, corner - juce::Point<int> (500, 400))) << driver.lastError;
    ASSERT_TRUE (driver.waitUntil ([this] { return ! host.resizeRequests.empty() && host.resizeRequests.back() == std::make_pair (848u, 533u); }))
        << (host.resizeRequests.empty() ? juce::String ("no request")
                                        : juce::String (host.resizeRequests.back().first) + " x " + juce::String (host.resizeRequests.back().second));

    // Every request made during the drag keeps the ratio and limits, not only the last one.
    for (const auto& request : host.resizeRequests)
        expectKeepsRatioAndLimits (request);

    EXPECT_TRUE (driver.waitUntil ([this] { return pluginWindowHasSize (848, 533); }));

    // Dragged out again, to a size between the limits.
    const auto smallCorner = placement.origin + juce::Point<int> (848 - 9, 533 - 9);
    // Only requests made by the second drag count.
    const auto requestsBefore = host.resizeRequests.size();
    // 200 right and 100 down from the smaller window's corner aims at 1048 x 633, between the
    // limits.
    ASSERT_TRUE (driver.drag (smallCorner, smallCorner + juce::Point<int> (200, 100))) << driver.lastError;
    ASSERT_TRUE (driver.waitUntil ([&] { return host.resizeRequests.size() > requestsBefore && host.resizeRequests.back().first > 848u; }));
    expectKeepsRatioAndLimits (host.resizeRequests.back());

    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui().get_size (plugin(), &width, &height));
    // The host granted the request, so the plug-in's own size is the one it asked for.
    EXPECT_EQ (std::make_pair (width, height), host.resizeRequests.back());
}
