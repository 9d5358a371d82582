#include <gtest/gtest.h>
#include <iostream>
#include <memory>

#include <juce_events/juce_events.h>

#include "DesktopDriver.h"
#include "PrivateXServer.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // With an X server about (scripts/test runs under xvfb-run), the window
    // tests take a server of their own, before anything connects to one.
    // Without one, they skip.
    std::unique_ptr<PrivateXServer> server;

    if (desktop::haveDisplay() && ! GTEST_FLAG_GET (list_tests))
    {
        server = std::make_unique<PrivateXServer>();

        if (! server->isRunning())
        {
            std::cerr << "The window tests need Xvfb: " << server->error << std::endl;
            return 1;
        }
    }

    // The plug-in's window and the host's side of it run on this thread.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
