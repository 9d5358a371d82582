#pragma once

// JUCE as the CLAP library sees it. Every source file of the library includes
// this first: the Linux message-thread helpers need JUCE's X11 declarations,
// which juce_gui_basics only provides when asked before its first inclusion.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's own plug-in clients on Linux run a private message thread while no
// window is open and let the host's thread take over as message thread while
// one is (MessageThread and HostDrivenEventLoop).
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
