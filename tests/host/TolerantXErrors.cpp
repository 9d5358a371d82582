#include "TolerantXErrors.h"

// Xlib on its own: its macros (None, Bool, Status...) clash with JUCE's headers.
#include <X11/Xlib.h>

namespace
{
    int ignore (Display*, XErrorEvent*) { return 0; }
}

TolerantXErrors::TolerantXErrors()
    : previous (reinterpret_cast<void*> (XSetErrorHandler (ignore)))
{
}

TolerantXErrors::~TolerantXErrors()
{
    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previous));
}
