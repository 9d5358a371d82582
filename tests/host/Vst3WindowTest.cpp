// The plug-in window as a VST3 host shows it: JUCE's VST3 hosting opens the
// built bundle's editor in a top-level X11 window, and the tests use it with
// the real mouse pointer and read it back from screenshots. Under CI this
// runs inside xvfb-run; without an X server it is skipped.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditorWindowChecks.h"
#include "TolerantXErrors.h"

namespace
{
    // The build passes the bundle's location in; weakly_canonical resolves the part of the path
    // that exists and keeps the rest as written.
    juce::String bundlePath()
    {
        return std::filesystem::weakly_canonical (std::filesystem::path (DRAVONE_VST3_BUNDLE)).string();
    }

    // JUCE's VST3 parameter ID: the Java-style string hash with the top bit cleared.
    juce::String vst3ParameterId (const char* id)
    {
        // The hash wraps modulo 2^32 as unsigned arithmetic does. For "ab" it is 31 * 97 + 98 =
        // 3105. The result is returned as a decimal string because hostText compares it with
        // getParameterID().
        std::uint32_t h = 0;
        for (const char* p = id; *p != 0; ++p)
            h = 31u * h + (std::uint32_t) (unsigned char) *p;
        return juce::String (h & 0x7fffffffu);
    }

    // One folder per test, under vst3-window. current_test_info() is only non-null while a test
    // runs; the driver member calls this when the fixture is built, which gtest does inside each
    // test.
    juce::File artefactsFolder()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return juce::File (DRAVONE_TEST_ARTEFACTS_DIR).getChildFile ("vst3-window").getChildFile (test->name());
    }

    class Vst3Window : public ::testing::Test
    {
    protected:
        // The order matters: the skip and tool checks come first, then the X error handler, then
        // the temporary home, and only then the plug-in and its editor. Both the plug-in and the
        // editor touch X and the settings folder.
        void SetUp() override
        {
            if (! desktop::haveDisplay())
                GTEST_SKIP() << "DISPLAY is not set: the window tests need an X server (scripts/test runs them under xvfb-run)";

            const auto missing = desktop::missingTools();
            ASSERT_TRUE (missing.isEmpty()) << "missing " << missing << " (scripts/deps installs them)";

            // This is installed before the plug-in or its window talks to the X server, so errors
            // during window creation do not end the process.
            xErrors = std::make_unique<TolerantXErrors>();

            // The editor keeps its scale in the user's settings folder.
            home = std::make_unique<desktop::TemporaryHome>();

            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundlePath());
            // Exactly one plug-in type is expected in the bundle; a second type would make
            // found[0] ambiguous.
            ASSERT_EQ (found.size(), 1) << bundlePath();

            juce::String error;
            // prepareToPlay is never called here: these tests use only the editor and the
            // parameters.
            plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
            ASSERT_NE (plugin, nullptr) << error;

            // The unique_ptr owns the editor. The processor only learns of its deletion, which is
            // why TearDown destroys the editor first.
            editor.reset (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->setTopLeftPosition (placement.origin);
            // Style flags 0 give no native title bar or border, so the window's screen position is
            // the component's top-left, as checked below.
            editor->addToDesktop (0);
            editor->setVisible (true);

            // The size may settle only after the message loop has run, so this polls through the
            // driver instead of checking once.
            ASSERT_TRUE (driver.waitUntil ([this] { return editor->getWidth() == editorWindow::designWidth
                                                           && editor->getHeight() == editorWindow::designHeight; }))
                << "the host window is " << editor->getWidth() << " x " << editor->getHeight();
            ASSERT_EQ (editor->getScreenPosition(), placement.origin);
        }

        // Teardown runs in reverse order of SetUp: the editor goes before its processor, the
        // temporary home after the plug-in is gone, and the X error handler last, once no window
        // remains.
        void TearDown() override
        {
            editor = nullptr;
            plugin = nullptr;
            home = nullptr;
            xErrors = nullptr;
        }

        // The lookup is by VST3 ID rather than by name, so it reads what a host would automate. If
        // nothing matches, the test fails and an empty string is returned.
        juce::String hostText (const char* id) const
        {
            for (auto* parameter : plugin->getParameters())
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                    if (hosted->getParameterID() == vst3ParameterId (id))
                        return parameter->getCurrentValueAsText();

            ADD_FAILURE() << "the host sees no parameter " << id;
            return {};
        }

        editorWindow::HostText hostTexts() const
        {
            // The callable captures this, so it is valid only while the fixture lives.
            return [this] (const char* id) { return hostText (id); };
        }

        // The window sits at (40, 30) at scale 1, the design size.
        const editorWindow::Placement placement { { 40, 30 }, 1.0f };
        juce::VST3PluginFormat format;
        std::unique_ptr<TolerantXErrors> xErrors;
        std::unique_ptr<desktop::TemporaryHome> home;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        // The plug-in's window runs on the host's message loop.
        desktop::Driver driver { [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }, artefactsFolder() };
    };
}

TEST_F (Vst3Window, PaintsPanelsAndKnobsAsDesigned)
{
    const auto shot = editorWindow::waitForDesignedWindow (driver, placement, "painted");
    editorWindow::expectPaintedAsDesigned (shot, placement);
}

TEST_F (Vst3Window, TurningAKnobReachesTheHost)
{
    editorWindow::waitForDesignedWindow (driver, placement, "painted");
    editorWindow::expectKnobTurnReachesHost (driver, placement, hostTexts());
}

TEST_F (Vst3Window, DraggingTheThresholdLineReachesTheHost)
{
    editorWindow::waitForDesignedWindow (driver, placement, "painted");
    editorWindow::expectThresholdDragReachesHost (driver, placement, hostTexts());
}

TEST_F (Vst3Window, RestingOnAKnobShowsItsHelp)
{
    editorWindow::waitForDesignedWindow (driver, placement, "painted");
    editorWindow::expectHoverBubble (driver, placement);
}

TEST_F (Vst3Window, CornerDragResizesTheHostWindow)
{
    editorWindow::waitForDesignedWindow (driver, placement, "painted");

    // JUCE's corner handle, 18 pixels square, sits in the bottom-right corner.
    // Dragged far in, the window stops at its smallest size.
    const auto corner = placement.origin + juce::Point<int> (1060 - 9, 666 - 9);
    ASSERT_TRUE (driver.drag (corner, corner - juce::Point<int> (500, 400))) << driver.lastError;
    // 848 x 533 is 0.8 times 1060 x 666; 666 * 0.8 = 532.8, which rounds to 533.
    EXPECT_TRUE (driver.waitUntil ([this] { return editor->getWidth() == 848 && editor->getHeight() == 533; }))
        << editor->getWidth() << " x " << editor->getHeight();

    // Dragged out again, it keeps the design's ratio.
    const auto smallCorner = placement.origin + juce::Point<int> (848 - 9, 533 - 9);
    ASSERT_TRUE (driver.drag (smallCorner, smallCorner + juce::Point<int> (200, 100))) << driver.lastError;
    // The drag takes effect through the message loop, so the test waits for growth before
    // measuring the ratio.
    ASSERT_TRUE (driver.waitUntil ([this] { return editor->getWidth() > 848; }));
    // One pixel allows for the rounding of the height to whole pixels.
    EXPECT_NEAR ((double) editor->getHeight(), editor->getWidth() * 666.0 / 1060.0, 1.0)
        << editor->getWidth() << " x " << editor->getHeight();

    // The scale is derived from the new width: a width of 1048, for example, gives 1048 / 1060 ≈
    // 0.989.
    const editorWindow::Placement scaled { placement.origin, (float) editor->getWidth() / 1060.0f };
    const auto shot = editorWindow::waitForDesignedWindow (driver, scaled, "resized");
    editorWindow::expectPaintedAsDesigned (shot, scaled);
}
