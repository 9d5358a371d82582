#pragma once

// Drives the X11 desktop that a window test runs on, from outside the program,
// as a person would: xdotool moves and presses the real mouse pointer, and
// xwd dumps the screen for screenshots, which are read into JUCE images and
// kept as PNG files for a person to look at.
//
// The program under test keeps working while a tool runs or a condition is
// awaited: every wait calls the caller's pump, which handles whatever events
// and messages are pending (a host's message loop, a CLAP host's timer).
// Waits end on a condition, with a generous limit for loaded machines.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace desktop
{
inline bool haveDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != '\0';
}

// The tools the tests need, or what is missing.
inline juce::String missingTools()
{
    juce::StringArray missing;

    for (const char* tool : { "xdotool", "xwd" })
    {
        juce::ChildProcess which;

        if (! which.start (juce::StringArray { "sh", "-c", juce::String ("command -v ") + tool }, 0)
            || ! which.waitForProcessToFinish (10000) || which.getExitCode() != 0)
            missing.add (tool);
    }

    return missing.joinIntoString (", ");
}

//==============================================================================
// While it lives, HOME and XDG_CONFIG_HOME point into a fresh temporary folder,
// so an editor that stores its settings under the user's folders writes there.
class TemporaryHome
{
public:
    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("dravone-window-test-home", {}, false))
    {
        folder.getChildFile (".config").createDirectory();
        remember ("HOME", folder.getFullPathName());
        remember ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName());
    }

    ~TemporaryHome()
    {
        for (const auto& [name, value] : previous)
        {
            if (value.has_value())
                setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
            else
                unsetenv (name.toRawUTF8());
        }

        folder.deleteRecursively();
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    const juce::File folder;

private:
    void remember (const juce::String& name, const juce::String& value)
    {
        const char* old = std::getenv (name.toRawUTF8());
        previous.push_back ({ name, old != nullptr ? std::optional<juce::String> (old) : std::nullopt });
        setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
    }

    std::vector<std::pair<juce::String, std::optional<juce::String>>> previous;
};

//==============================================================================
class Driver
{
public:
    // pump: handles what is pending and returns soon; called over and over
    // while the driver waits. folder: where the screenshots are kept.
    Driver (std::function<void()> pumpIn, juce::File folderIn)
        : pump (std::move (pumpIn)), folder (std::move (folderIn))
    {
        folder.createDirectory();
    }

    // Keeps the program under test running for a while.
    void keepRunning (int milliseconds)
    {
        const auto end = now() + std::chrono::milliseconds (milliseconds);

        while (now() < end)
            pumpOnce();
    }

    // Keeps the program running until the condition holds; false after the limit.
    bool waitUntil (const std::function<bool()>& condition, int limitMs = 8000)
    {
        const auto end = now() + std::chrono::milliseconds (limitMs);

        for (;;)
        {
            pumpOnce();

            if (condition())
                return true;

            if (now() > end)
                return false;
        }
    }

    // Runs a tool to its end while the program keeps running.
    bool run (const juce::StringArray& command, int limitMs = 20000)
    {
        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdErr))
        {
            lastError = "cannot start " + command.joinIntoString (" ");
            return false;
        }

        const bool finished = waitUntil ([&] { return ! process.isRunning(); }, limitMs);

        if (! finished)
        {
            process.kill();
            lastError = command.joinIntoString (" ") + " did not finish";
            return false;
        }

        const auto output = process.readAllProcessOutput();

        if (process.getExitCode() != 0)
        {
            lastError = command.joinIntoString (" ") + " failed: " + output;
            return false;
        }

        return true;
    }

    bool moveMouse (juce::Point<int> screen)
    {
        return xdotool ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) });
    }

    bool pressMouse()   { return xdotool ({ "mousedown", "1" }); }
    bool releaseMouse() { return xdotool ({ "mouseup", "1" }); }

    bool click (juce::Point<int> screen)
    {
        return moveMouse (screen) && xdotool ({ "click", "1" });
    }

    // Presses at `from`, moves to `to` in steps that the program sees one by
    // one, and releases there.
    bool drag (juce::Point<int> from, juce::Point<int> to, int steps = 8)
    {
        if (! moveMouse (from) || ! pressMouse())
            return false;

        bool moved = true;

        for (int i = 1; i <= steps && moved; ++i)
        {
            moved = moveMouse (from + (to - from) * i / steps);
            keepRunning (20);
        }

        return releaseMouse() && moved;
    }

    // The whole screen, kept as <name>.png in the folder; a null image when
    // the screenshot fails (lastError says why).
    juce::Image screenshot (const juce::String& name)
    {
        return keep (grabScreen(), name);
    }

    // Takes screenshots until one satisfies the condition, and keeps the
    // last one taken either way.
    juce::Image screenshotUntil (const juce::String& name, const std::function<bool (const juce::Image&)>& condition,
                                 int limitMs = 8000)
    {
        const auto end = now() + std::chrono::milliseconds (limitMs);

        for (;;)
        {
            auto shot = grabScreen();

            if ((shot.isValid() && condition (shot)) || now() > end)
                return keep (shot, name);

            keepRunning (30);
        }
    }

    juce::String lastError;

private:
    static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

    void pumpOnce()
    {
        pump();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    juce::Image keep (const juce::Image& image, const juce::String& name)
    {
        if (image.isValid())
        {
            const auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

        return image;
    }

    // xwd is quick, which matters when a screenshot has to beat a timer.
    juce::Image grabScreen()
    {
        const auto dump = folder.getChildFile ("screen.xwd");

        if (! run ({ "xwd", "-root", "-silent", "-out", dump.getFullPathName() }))
            return {};

        juce::MemoryBlock data;
        dump.loadFileAsData (data);
        dump.deleteFile();
        auto image = decodeXwd (data);

        if (! image.isValid())
            lastError = "cannot read xwd's dump of the screen";

        return image;
    }

    // An X window dump: a big-endian header, the window name, the colour
    // map, then the pixels in the byte order that the header gives. A 24-bit
    // screen comes as 32 bits a pixel, or, when windows of other visuals are
    // on it (JUCE's), packed into 24 bits.
    static juce::Image decodeXwd (const juce::MemoryBlock& data)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
        const auto size = data.getSize();

        if (size < 100)
            return {};

        const auto field = [bytes] (int index) -> std::uint32_t
        {
            const auto* p = bytes + 4 * index;
            return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | (std::uint32_t) p[3];
        };

        const auto headerSize = field (0), width = field (4), height = field (5), byteOrder = field (7);
        const auto bitsPerPixel = field (11), bytesPerLine = field (12);
        const auto redMask = field (14), greenMask = field (15), blueMask = field (16), colours = field (19);
        const auto pixelsStart = (std::size_t) headerSize + 12u * colours;

        if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 || width > 16384 || height > 16384
            || bytesPerLine < width * (bitsPerPixel / 8) || pixelsStart + (std::size_t) bytesPerLine * height > size)
            return {};

        const auto channel = [] (std::uint32_t value, std::uint32_t mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1u) == 0) { mask >>= 1; ++shift; }
            return (juce::uint8) ((value >> shift) & 0xffu);
        };

        const auto bytesPerPixel = bitsPerPixel / 8;
        juce::Image image (juce::Image::RGB, (int) width, (int) height, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (std::uint32_t y = 0; y < height; ++y)
        {
            const auto* row = bytes + pixelsStart + (std::size_t) y * bytesPerLine;

            for (std::uint32_t x = 0; x < width; ++x)
            {
                const auto* p = row + bytesPerPixel * x;
                std::uint32_t value = 0;

                for (std::uint32_t i = 0; i < bytesPerPixel; ++i)
                    value |= (std::uint32_t) p[byteOrder == 0 ? i : bytesPerPixel - 1 - i] << (8 * i);

                pixels.setPixelColour ((int) x, (int) y, juce::Colour (channel (value, redMask), channel (value, greenMask), channel (value, blueMask)));
            }
        }

        return image;
    }

    bool xdotool (juce::StringArray arguments)
    {
        arguments.insert (0, "xdotool");
        return run (arguments);
    }

    std::function<void()> pump;
    juce::File folder;
};
}
