#pragma once

// Our own connection to the X server, for the windows a CLAP host gives the
// plug-in and for looking at the windows the plug-in makes inside them.
// Include it last: Xlib's macros (None, Bool, Status...) clash with other headers.

#include <vector>

#include <X11/Xlib.h>

class X11Connection
{
public:
    X11Connection() : display (XOpenDisplay (nullptr)) {}

    ~X11Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    X11Connection (const X11Connection&) = delete;
    X11Connection& operator= (const X11Connection&) = delete;

    // A plain top-level window, mapped; without a window manager it appears
    // exactly where asked.
    Window createWindow (int x, int y, unsigned int width, unsigned int height) const
    {
        const Window window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, width, height, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
        return window;
    }

    std::vector<Window> childrenOf (Window window) const
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;

        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            result.assign (children, children + count);
            XFree (children);
        }

        return result;
    }

    XWindowAttributes attributesOf (Window window) const
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        return attributes;
    }

    // Where the window's top-left corner is on the screen.
    void screenPositionOf (Window window, int& x, int& y) const
    {
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    }

    Display* display;
};
