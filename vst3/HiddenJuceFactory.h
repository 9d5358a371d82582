#pragma once

// Read first by JUCE's VST3 client in the Windows build (see CMakeLists.txt).
// The client marks its factory function, compiled here as juceGetPluginFactory,
// with the SDK's SMTG_EXPORT_SYMBOL, which on Windows is __declspec (dllexport)
// and would put it into the DLL's export table next to ours. With the SDK's
// platform header read first and the macro emptied, the DLL exports exactly
// what exports.def lists.

#include <pluginterfaces/base/fplatform.h>

#undef SMTG_EXPORT_SYMBOL
#define SMTG_EXPORT_SYMBOL
