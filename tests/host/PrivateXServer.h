#pragma once

#include <juce_core/juce_core.h>

// An X server of this program's own: a virtual screen of 1280 x 1024 at 24
// bits, on a display number that the server picks, with DISPLAY pointing at it
// for the program and the tools it starts. The window tests run on it so that
// windows of other tests on the shared display can neither cover theirs nor
// take their mouse pointer. The server ends with the program, also when the
// program dies: it stops when its last client, this program, goes away.
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

    bool isRunning() const noexcept { return connection != nullptr; }

    juce::String error;

private:
    juce::ChildProcess server;
    void* connection = nullptr;   // keeps the server alive until the program ends
};
