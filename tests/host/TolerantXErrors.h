#pragma once

// A plug-in window relies on its host's X error handler (JUCE installs its own
// only in applications), and hosts keep going on errors. Xvfb runs no window
// manager, so some window-manager atoms that JUCE uses don't exist and the
// server answers with harmless errors, which Xlib's default handler would
// turn into an exit. While this object lives, X errors are ignored.
class TolerantXErrors
{
public:
    TolerantXErrors();
    ~TolerantXErrors();

    TolerantXErrors (const TolerantXErrors&) = delete;
    TolerantXErrors& operator= (const TolerantXErrors&) = delete;

private:
    void* previous = nullptr;
};
