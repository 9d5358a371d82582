// The Windows VST3's plug-in window, opened through JUCE's VST3 hosting as a
// host opens it, and kept on screen while tests/windows/editor-window-check
// photographs the display from outside wine. The script hands over a folder
// for the hand-shake, as a Windows path, in DRAVONE_WINDOW_HANDSHAKE; without
// it the test is skipped.
//
// Hand-shake: this test writes "ready" (the window's screen bounds, "x y w h")
// once the window is painted, then waits up to a minute for the script's
// "done" and closes the window.

#include <gtest/gtest.h>

#include <cstdlib>

#include <juce_audio_processors/juce_audio_processors.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace
{
    // Runs this thread's message loop, as a host's main thread does, until
    // the condition holds or the time is up.
    bool runMessagesUntil (const std::function<bool()>& condition, int milliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        for (;;)
        {
            MSG message;

            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }

            if (condition())
                return true;

            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (10);
        }
    }
}

TEST (HostedVst3Window, StaysOpenForTheScreenshot)
{
    const char* handshake = std::getenv ("DRAVONE_WINDOW_HANDSHAKE");

    if (handshake == nullptr || *handshake == '\0')
        GTEST_SKIP() << "run by tests/windows/editor-window-check, which photographs the window";

    const juce::File folder (handshake);
    const auto ready = folder.getChildFile ("ready");
    const auto done = folder.getChildFile ("done");

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, DRAVONE_VST3_BUNDLE);
    ASSERT_EQ (found.size(), 1);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    // A new user's window: the design size at scale 1.
    EXPECT_EQ (editor->getWidth(), 1060);
    EXPECT_EQ (editor->getHeight(), 666);

    editor->setTopLeftPosition (40, 30);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (false);

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // Time for the first paint, and for the timer's first ticks.
    runMessagesUntil ([] { return false; }, 1500);

    const auto bounds = peer->getBounds();
    ASSERT_TRUE (ready.replaceWithText (juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " "
                                        + juce::String (bounds.getWidth()) + " " + juce::String (bounds.getHeight())));

    EXPECT_TRUE (runMessagesUntil ([&] { return done.existsAsFile(); }, 60000)) << "no word from the screenshot";

    // Closing the window saves the editor settings.
    editor.reset();
    plugin.reset();
}
