#include "PrivateXServer.h"

#include <cstdlib>

// Xlib on its own: its macros (None, Bool, Status...) clash with JUCE's headers.
#include <X11/Xlib.h>

PrivateXServer::PrivateXServer()
{
    // -displayfd: the server takes the first free display number and writes it
    // to our pipe once it accepts clients. -terminate: it exits when its last
    // client disconnects.
    if (! server.start (juce::StringArray { "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                            "-nolisten", "tcp", "-terminate" },
                        juce::ChildProcess::wantStdOut))
    {
        error = "cannot start Xvfb";
        return;
    }

    juce::String number;

    for (char c = 0; server.readProcessOutput (&c, 1) == 1 && c != '\n';)
        number += c;

    if (! number.trim().containsOnly ("0123456789") || number.trim().isEmpty())
    {
        error = "Xvfb gave no display number";
        return;
    }

    const auto name = ":" + number.trim();
    setenv ("DISPLAY", name.toRawUTF8(), 1);
    connection = XOpenDisplay (name.toRawUTF8());

    if (connection == nullptr)
        error = "cannot open the display " + name;
}

PrivateXServer::~PrivateXServer()
{
    if (connection != nullptr)
        XCloseDisplay (static_cast<Display*> (connection));

    if (server.isRunning())
        server.kill();

    server.waitForProcessToFinish (5000);
}
