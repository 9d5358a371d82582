#include <gtest/gtest.h>

// On X11, for the error handler that a test window without a window manager
// needs.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <cstdlib>
#include <memory>
#include <vector>

#include "editor/DisplayModeButton.h"
#include "unit/ImageProbe.h"

using ImageProbe::maxChannelDifference;

namespace
{
    // Buttons are drawn over the editor's background so that their faint
    // fills blend as they do on screen. With the editor's 36 x 26 bounds the
    // frame is (1, 1, 34, 24), the icon centre (18, 12), the icon box
    // (6, 4, 24, 16).
    constexpr int width = 36;
    constexpr int height = 26;
    const juce::Colour background { 0xff151e24 };
    const juce::Colour accent { 0xff71d9e9 };
    const juce::Colour idle { 0xff91a2ad };
    const juce::Colour tooltipsHighlight { 0xffb4c0c8 };

    struct State
    {
        const char* name;
        bool on, highlighted, down;
    };

    const State off { "off", false, false, false };
    const State hovered { "hovered", false, true, false };
    const State pressed { "pressed", false, true, true };
    const State onState { "on", true, false, false };
    const State onHovered { "on, hovered", true, true, false };

    juce::Image render (DisplayModeButton& button, const State& state)
    {
        button.setToggleState (state.on, juce::dontSendNotification);
        auto image = ImageProbe::filledImage (width, height, background);
        juce::Graphics g (image);
        button.paintButton (g, state.highlighted, state.down);
        return image;
    }

    std::unique_ptr<DisplayModeButton> makeButton (int mode)
    {
        auto button = std::make_unique<DisplayModeButton> ("Button", mode);
        button->setSize (width, height);
        return button;
    }

    bool inked (juce::Colour pixel) { return maxChannelDifference (pixel, background) > 40; }

    // The strongest of the four pixels that meet at the corner (x, y).
    juce::Colour strongestAround (const juce::Image& image, int x, int y)
    {
        juce::Colour strongest = background;
        for (const int dy : { -1, 0 })
            for (const int dx : { -1, 0 })
                if (const auto c = image.getPixelAt (x + dx, y + dy); maxChannelDifference (c, background) > maxChannelDifference (strongest, background))
                    strongest = c;
        return strongest;
    }

    std::string describe (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

   #if JUCE_LINUX || JUCE_BSD
    // A bare X server without a window manager lacks some of the atoms that
    // JUCE names when it creates a window, and Xlib's default handler ends
    // the process over such errors. JUCE installs a forgiving handler only in
    // applications, so the test brings its own for as long as it needs it.
    class TolerantXErrors
    {
    public:
        // The window system comes first: it loads Xlib, and with it the
        // function that installs the handler.
        TolerantXErrors()
            : display (juce::XWindowSystem::getInstance()->getDisplay()),
              previous (juce::X11Symbols::getInstance()->xSetErrorHandler (ignore))
        {
        }

        ~TolerantXErrors()
        {
            // Errors arrive late; let those of the test's own requests in first.
            if (display != nullptr)
                juce::X11Symbols::getInstance()->xSync (display, False);

            juce::X11Symbols::getInstance()->xSetErrorHandler (previous);
        }

    private:
        static int ignore (::Display*, XErrorEvent*) { return 0; }
        ::Display* display;
        XErrorHandler previous;

        JUCE_DECLARE_NON_COPYABLE (TolerantXErrors)
    };

    bool haveDisplay()
    {
        const char* name = std::getenv ("DISPLAY");
        return name != nullptr && *name != '\0';
    }
   #else
    struct TolerantXErrors {};
    bool haveDisplay() { return true; }
   #endif

    // A window that gives a button real keyboard focus. Focus needs a
    // component on the desktop, so this works only with an X server.
    struct FocusedButton
    {
        explicit FocusedButton (int mode) : button ("Button", mode)
        {
            button.setSize (width, height);
            window.setSize (width, height);
            window.addAndMakeVisible (button);
            window.addToDesktop (0);
            window.setVisible (true);
            button.grabKeyboardFocus();
        }

        ~FocusedButton() { window.removeFromDesktop(); }

        TolerantXErrors tolerantXErrors;
        DisplayModeButton button;
        juce::Component window;
    };
}

TEST (DisplayModeButton, ConstructionTextIsTextNameAndHelp)
{
    DisplayModeButton button ("Spectrum", DisplayModeButton::spectrumIcon);
    EXPECT_EQ (button.getButtonText(), "Spectrum");
    EXPECT_EQ (button.getName(), "Spectrum");
    EXPECT_EQ (button.getTooltip(), "Spectrum");
    EXPECT_EQ (button.mode, 1);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (button.getClickingTogglesState());
}

TEST (DisplayModeButton, ViewButtonsShowHoverPressAndOnAsBackgrounds)
{
    // (3, 12) lies inside the frame, left of the icon box. The icon is probed
    // where it fully covers a pixel (spectrum: the tallest bar) or covers
    // three quarters of it (waveform: the 1.5 px lead-in along y = 12).
    struct Icon { int mode; int x, y; float coverage; };
    const Icon icons[] = { { DisplayModeButton::waveformIcon, 7, 12, 0.75f }, { DisplayModeButton::spectrumIcon, 14, 12, 1.0f } };

    struct Case { State state; juce::Colour fill; juce::Colour icon; };
    const Case cases[] = {
        { off, juce::Colours::transparentBlack, idle },
        { hovered, juce::Colours::white.withAlpha ((juce::uint8) 0x0a), idle },
        { pressed, juce::Colours::white.withAlpha ((juce::uint8) 0x17), idle },
        { onState, accent.withAlpha ((juce::uint8) 0x17), accent },
        { onHovered, accent.withAlpha ((juce::uint8) 0x17), accent },
    };

    for (const auto& icon : icons)
    {
        auto button = makeButton (icon.mode);

        for (const auto& tc : cases)
        {
            SCOPED_TRACE (juce::String (icon.mode) + " " + tc.state.name);
            const auto image = render (*button, tc.state);
            ImageProbe::saveArtefact (image, "mode-button-" + juce::String (icon.mode) + "-" + juce::String (tc.state.name).removeCharacters (",").replaceCharacter (' ', '-') + ".png");

            const auto under = background.overlaidWith (tc.fill);
            EXPECT_LE (maxChannelDifference (image.getPixelAt (3, 12), under), 2) << describe (image.getPixelAt (3, 12));
            EXPECT_LE (maxChannelDifference (image.getPixelAt (icon.x, icon.y), under.interpolatedWith (tc.icon, icon.coverage)), 4)
                << describe (image.getPixelAt (icon.x, icon.y));

            // Outside the frame, and without focus, nothing.
            EXPECT_EQ (image.getPixelAt (0, 12), background);
        }
    }
}

TEST (DisplayModeButton, IconShapes)
{
    struct Case { int mode; std::vector<juce::Point<int>> inkedCorners; std::vector<juce::Point<int>> clearPixels; };
    const Case cases[] = {
        // Trace: flat lead-in and lead-out on y 12, peak at (18, 5), trough at (15, 18).
        { DisplayModeButton::waveformIcon,
          { { 7, 12 }, { 29, 12 }, { 18, 5 }, { 15, 18 }, { 12, 7 }, { 24, 9 } },
          { { 4, 12 }, { 31, 12 }, { 12, 4 }, { 18, 18 }, { 24, 15 } } },
        // MIDI socket: circle of radius 9 round (18, 12), notch at the top,
        // pins at radius 5.2 from 3 o'clock round the bottom to 9 o'clock.
        { DisplayModeButton::midiIcon,
          { { 18, 3 }, { 18, 21 }, { 9, 12 }, { 27, 12 }, { 18, 5 }, { 23, 12 }, { 22, 16 }, { 18, 17 }, { 14, 16 }, { 13, 12 } },
          { { 17, 7 }, { 18, 7 }, { 18, 12 }, { 18, 0 }, { 7, 12 } } },
        // Tooltips: circle of radius 8.5 round (18, 12).
        { DisplayModeButton::tooltipsIcon,
          { { 18, 4 }, { 18, 20 }, { 10, 12 }, { 26, 12 } },
          { { 18, 1 }, { 18, 22 }, { 7, 12 }, { 29, 12 } } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.mode);
        auto button = makeButton (tc.mode);
        const auto image = render (*button, off);
        ImageProbe::saveArtefact (image, "mode-button-" + juce::String (tc.mode) + "-off.png");

        for (const auto p : tc.inkedCorners)
            EXPECT_TRUE (inked (strongestAround (image, p.x, p.y))) << p.toString();

        for (const auto p : tc.clearPixels)
            EXPECT_EQ (image.getPixelAt (p.x, p.y), background) << p.toString();
    }

    // Spectrum: six bars 2 wide on y 20, heights 5, 11, 16, 12, 7, 3. One row
    // below each top is fully inside the bar, the row above the top is clear.
    auto button = makeButton (DisplayModeButton::spectrumIcon);
    const auto image = render (*button, off);
    const int heights[] = { 5, 11, 16, 12, 7, 3 };

    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE (k);
        const int left = 6 + 4 * k;
        EXPECT_EQ (image.getPixelAt (left, 21 - heights[k]), idle);
        EXPECT_EQ (image.getPixelAt (left + 1, 21 - heights[k]), idle);
        EXPECT_EQ (image.getPixelAt (left, 19 - heights[k]), background);
        EXPECT_EQ (image.getPixelAt (left + 2, 18), background);  // the gap to the next bar
        EXPECT_EQ (image.getPixelAt (left, 20), background);      // below the baseline
    }
}

TEST (DisplayModeButton, TooltipsButtonChangesOnlyItsIcon)
{
    // The circle's left edge fully covers (9, 12).
    struct Case { State state; juce::Colour icon; };
    const Case cases[] = {
        { off, idle },
        { hovered, tooltipsHighlight },
        { pressed, tooltipsHighlight },
        { onState, accent },
        { onHovered, accent },
    };

    auto button = makeButton (DisplayModeButton::tooltipsIcon);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.state.name);
        const auto image = render (*button, tc.state);
        EXPECT_LE (maxChannelDifference (image.getPixelAt (9, 12), tc.icon), 3) << describe (image.getPixelAt (9, 12));
        EXPECT_EQ (image.getPixelAt (3, 12), background);
        EXPECT_LT (maxChannelDifference (image.getPixelAt (18, 2), background), 20);  // thin circle

        if (ImageProbe::fontsAvailable())
        {
            // The "?" in the middle, in the icon's colour.
            bool questionMark = false;
            for (int y = 7; y < 17; ++y)
                for (int x = 14; x < 22; ++x)
                    questionMark = questionMark || maxChannelDifference (image.getPixelAt (x, y), tc.icon) <= 8;
            EXPECT_TRUE (questionMark);
        }
    }
}

TEST (DisplayModeButton, MidiButtonIgnoresHoverAndGlowsWhenOn)
{
    auto button = makeButton (DisplayModeButton::midiIcon);
    const auto plain = render (*button, off);

    for (const auto& state : { hovered, pressed })
    {
        SCOPED_TRACE (state.name);
        const auto image = render (*button, state);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ (image.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << "," << y;
    }

    // The glow ring (radius 7 to 11) alone covers (18, 1); the pins turn accent.
    const auto lit = render (*button, onState);
    ImageProbe::saveArtefact (lit, "mode-button-3-on.png");
    EXPECT_EQ (plain.getPixelAt (18, 1), background);
    EXPECT_LE (maxChannelDifference (lit.getPixelAt (18, 1), background.overlaidWith (accent.withAlpha ((juce::uint8) 0x1f))), 4);
    EXPECT_LE (maxChannelDifference (lit.getPixelAt (21, 15), accent), 3) << describe (lit.getPixelAt (21, 15));
    EXPECT_LE (maxChannelDifference (plain.getPixelAt (21, 15), idle), 3) << describe (plain.getPixelAt (21, 15));
    EXPECT_EQ (lit.getPixelAt (3, 12), background);
}

TEST (DisplayModeButton, KeyboardFocusShowsAsRingOrThickerCircle)
{
    if (! haveDisplay())
        GTEST_SKIP() << "DISPLAY is not set: keyboard focus needs a window (scripts/test runs under xvfb-run)";

    // The 1 px ring on the frame's edge x = 1 covers half of column 0, so
    // shows there at half its alpha 0xa6.
    struct Case { int mode; bool ring; bool thickCircle; };
    const Case cases[] = {
        { DisplayModeButton::waveformIcon, true, false },
        { DisplayModeButton::spectrumIcon, true, false },
        { DisplayModeButton::tooltipsIcon, false, true },
        { DisplayModeButton::midiIcon, true, false },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.mode);
        FocusedButton focused (tc.mode);

        if (! focused.button.hasKeyboardFocus (true))
            GTEST_SKIP() << "the window system gave the test window no keyboard focus";

        for (const auto& state : { off, onState })
        {
            SCOPED_TRACE (state.name);
            const auto image = render (focused.button, state);
            ImageProbe::saveArtefact (image, "mode-button-" + juce::String (tc.mode) + "-focused-" + state.name + ".png");

            const auto edge = image.getPixelAt (0, 12);
            if (tc.ring)
                EXPECT_LE (maxChannelDifference (edge, background.overlaidWith (accent.withAlpha ((juce::uint8) 0x53))), 4) << describe (edge);
            else
                EXPECT_EQ (edge, background);

            if (tc.thickCircle)
            {
                // 1.8 px instead of 1.2 reaches well into row 2 above the
                // circle's top at y 3.5; while off it takes the highlight.
                EXPECT_GT (maxChannelDifference (image.getPixelAt (18, 2), background), 35);
                EXPECT_LE (maxChannelDifference (image.getPixelAt (9, 12), state.on ? accent : tooltipsHighlight), 3);
            }
        }
    }
}
