/*
 * Unit tests for HoverHelp, a hidden, always-on-top child of an owner panel that shows a
 * component's tooltip text in a bubble after the mouse rests over it. Most tests build a Panel
 * with a knob, a group holding an inner and a silent child, and a plain child. They call the
 * bubble's mouse handlers and timerCallback directly, then read its internal currentText,
 * lastMousePosition and layout. The cases cover text lookup, the one-shot 450 ms delay, the
 * tremble distance, hiding on clicks and exit, placement within an 8-pixel margin, wrapping,
 * painting, and real event delivery through an X window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <memory>

#include "editor/HoverHelp.h"

namespace
{
    // Placement expectations subtract the 8-pixel margin from these, giving 1052 for the right
    // limit and 658 for the bottom limit.
    constexpr int ownerWidth = 1060;
    constexpr int ownerHeight = 666;

    // Events built with these modifiers count as having the left button held.
    const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // The constructor adds the component to its parent, so the declaration order of the Panel
    // members decides the order of the panel's children.
    struct TipComponent : public juce::Component, public juce::SettableTooltipClient
    {
        TipComponent (juce::Component& parent, juce::Rectangle<int> bounds, const juce::String& text)
        {
            setBounds (bounds);
            setTooltip (text);
            parent.addAndMakeVisible (this);
        }
    };

    // A stand-in for the editor: the panel has a text of its own that must never
    // show, a knob, and a group whose text stands for the children without one.
    struct Panel : public juce::Component, public juce::SettableTooltipClient
    {
        Panel (int width = ownerWidth, int height = ownerHeight)
        {
            setSize (width, height);
            // Only the background case checks this text, and it must yield an empty text, never
            // this one.
            setTooltip ("Panel text");
            addAndMakeVisible (plain);
            // In owner coordinates this spans 600..680 by 100..180, which is why the case for it
            // uses 620,120.
            plain.setBounds (600, 100, 80, 80);
            group.addAndMakeVisible (inner);
            // In owner coordinates the inner child spans 310..360 by 110..160, inside the group,
            // so the point 320,120 hits it.
            inner.setBounds (10, 10, 50, 50);
        }

        TipComponent knob { *this, { 100, 100, 80, 80 }, "Knob text" };
        TipComponent group { *this, { 300, 100, 200, 200 }, "Group text" };
        // In owner coordinates this spans 400..450 by 200..250. Its text is empty, so the lookup
        // must fall back to the group.
        TipComponent silent { group, { 100, 100, 50, 50 }, {} };
        juce::Component inner;
        juce::Component plain;
    };

    // Converts an owner point into c's local coordinates and builds an event with c as both the
    // event and the originating component, with one click and no drag. The bubble reports
    // lastMousePosition back in owner coordinates.
    juce::MouseEvent eventAt (juce::Component& owner, juce::Component& c, juce::Point<int> positionInOwner,
                              juce::ModifierKeys mods = juce::ModifierKeys())
    {
        const auto position = c.getLocalPoint (&owner, positionInOwner).toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, position, now, 1, false);
    }

    // Hover help attached to a panel, with the steps a resting mouse takes.
    struct HoverHelpTest : public ::testing::Test
    {
        Panel panel;
        // Declared after panel, so the bubble is built after the panel and destroyed before it.
        HoverHelp help { panel };

        void moveTo (juce::Component& c, juce::Point<int> positionInOwner)
        {
            // Calls the handler directly instead of going through the framework's dispatch, so no
            // window is needed.
            help.mouseMove (eventAt (panel, c, positionInOwner));
        }

        // Rests on a component until the delay has run out.
        void restOn (juce::Component& c, juce::Point<int> positionInOwner)
        {
            moveTo (c, positionInOwner);
            ASSERT_TRUE (help.isTimerRunning());
            help.timerCallback();
            ASSERT_TRUE (help.isVisible());
        }

        // The event is always attributed to the knob, even when the point lies outside its
        // 100..180 bounds. This lets the placement cases put the mouse anywhere while keeping a
        // known text.
        void showText (const juce::String& text, juce::Point<int> positionInOwner)
        {
            panel.knob.setTooltip (text);
            restOn (panel.knob, positionInOwner);
        }
    };

    // The text is long enough to wrap onto several lines at the 300-pixel limit.
    juce::String longText()
    {
        return "Amount: lower the bass in the original signal to make room for the sub. 0 dB leaves it "
               "unchanged. At -infinity, a 36 dB/oct high-pass removes the original deep bass, with a "
               "smooth transition around Frequency. The generated sub is unaffected.";
    }

    // Without any typeface the layout has no glyphs to measure, so the tests that measure text
    // skip or stop early.
    bool fontsAvailable() { return ! juce::Font::findAllTypefaceNames().isEmpty(); }

    // Returns the largest per-channel gap, including alpha, so antialiased pixels can be compared
    // with a tolerance.
    int maxChannelDifference (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()),
                           std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
    }

    // Xvfb runs no window manager, so some window-manager atoms that JUCE names
    // when it opens a window don't exist and the server answers with harmless
    // errors. JUCE installs its own X error handler only in applications, and
    // Xlib's default one would end the test program. Xlib is reached through the
    // library JUCE loads, as this program doesn't link it.
    class TolerantXErrors
    {
    public:
        // If libX11 or its XSetErrorHandler symbol cannot be found, nothing is installed and the
        // destructor does nothing. The handler types use void pointers in place of the Xlib
        // display and error-event types.
        TolerantXErrors()
        {
            // Never unloaded: Xlib keeps caches in its own data, and unloading it
            // before the program ends would make LeakSanitizer report them.
            static void* const library = dlopen ("libX11.so.6", RTLD_LAZY);

            if (library != nullptr)
                if ((setHandler = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler"))) != nullptr)
                    previous = setHandler (ignore);
        }

        ~TolerantXErrors()
        {
            if (setHandler != nullptr)
                setHandler (previous);
        }

        // Copying is forbidden so that only one object restores the previous handler.
        TolerantXErrors (const TolerantXErrors&) = delete;
        TolerantXErrors& operator= (const TolerantXErrors&) = delete;

    private:
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        // Returning 0 makes every X error be ignored.
        static int ignore (void*, void*) { return 0; }

        SetHandler setHandler = nullptr;
        Handler previous = nullptr;
    };

    // Paints into a transparent ARGB image the size of the bubble, calling paint directly without
    // a window.
    juce::Image render (HoverHelp& help)
    {
        juce::Image image (juce::Image::ARGB, help.getWidth(), help.getHeight(), true);
        juce::Graphics g (image);
        help.paint (g);
        return image;
    }
}

TEST_F (HoverHelpTest, StartsAsHiddenTopChildThatNeverTakesTheMouse)
{
    EXPECT_EQ (help.getName(), "Control explanation");
    EXPECT_EQ (help.getParentComponent(), &panel);
    // As the last child, the bubble is drawn above every control of the panel.
    EXPECT_EQ (panel.getIndexOfChildComponent (&help), panel.getNumChildComponents() - 1);
    EXPECT_FALSE (help.isVisible());
    EXPECT_TRUE (help.isAlwaysOnTop());

    bool clicks = true, childClicks = true;
    // Both flags false means clicks pass through the bubble to the controls below it.
    help.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    EXPECT_FALSE (help.isTimerRunning());
    EXPECT_TRUE (help.currentText.isEmpty());
    EXPECT_EQ (help.lastMousePosition, juce::Point<int>());
}

// Each case expects that lookup walks up from the component under the mouse and stops before the
// owner, whose own text never counts.
TEST_F (HoverHelpTest, TakesTextFromComponentOrNearestAncestorBelowOwner)
{
    struct Case { const char* what; juce::Component* component; juce::Point<int> at; const char* text; };
    const Case cases[] = {
        { "knob with its own text", &panel.knob, { 120, 120 }, "Knob text" },
        { "group with its own text", &panel.group, { 320, 250 }, "Group text" },
        { "child that is no tooltip client", &panel.inner, { 320, 120 }, "Group text" },
        { "tooltip client with an empty text", &panel.silent, { 420, 220 }, "Group text" },
        { "component without any text", &panel.plain, { 620, 120 }, "" },
        { "panel background", &panel, { 40, 600 }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Start every case far away from the last one with a known text.
        moveTo (panel.knob, { 110, 110 });
        moveTo (*c.component, c.at);

        EXPECT_EQ (help.currentText, juce::String (c.text));
        EXPECT_EQ (help.lastMousePosition, c.at);
        EXPECT_FALSE (help.isVisible());
        // The delay is scheduled only when a text was found.
        EXPECT_EQ (help.isTimerRunning(), juce::String (c.text).isNotEmpty());
    }
}

TEST_F (HoverHelpTest, ShowsOnlyOnceTheOneShotDelayRunsOut)
{
    // Entering a control schedules the delay just as a move does.
    help.mouseEnter (eventAt (panel, panel.knob, { 120, 130 }));

    EXPECT_FALSE (help.isVisible());
    ASSERT_TRUE (help.isTimerRunning());
    EXPECT_EQ (help.getTimerInterval(), 450);

    help.timerCallback();

    EXPECT_TRUE (help.isVisible());
    EXPECT_FALSE (help.isTimerRunning());
    // The position is the mouse at 120,130 plus the offset of 14 right and 22 down, which gives
    // 134,152. The bubble fits below there, so it is not flipped above.
    EXPECT_EQ (help.getPosition(), juce::Point<int> (134, 152));
}

// Distances are Euclidean. For example, 6,6 gives about 8.49 and 7,6 gives about 9.22, so the
// cases bracket the threshold of 9, where exactly 9 restarts the delay.
TEST_F (HoverHelpTest, TrembleBelowNinePixelsKeepsBubbleAndLargerMoveRestartsDelay)
{
    struct Case { const char* what; juce::Point<int> offset; bool stays; };
    const Case cases[] = {
        { "no move", { 0, 0 }, true },
        { "8 to the right", { 8, 0 }, true },
        { "8 up", { 0, -8 }, true },
        { "diagonal of 8.49", { 6, 6 }, true },
        { "diagonal of 8.94", { 8, 4 }, true },
        { "exactly 9 down", { 0, 9 }, false },
        { "9 to the left", { -9, 0 }, false },
        { "diagonal of 9.22", { 7, 6 }, false },
    };

    const juce::Point<int> rest (130, 140);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Moving over the background first clears the text, so restOn always starts a fresh delay.
        moveTo (panel, { 10, 10 });
        restOn (panel.knob, rest);

        moveTo (panel.knob, rest + c.offset);

        EXPECT_EQ (help.isVisible(), c.stays);
        EXPECT_EQ (help.isTimerRunning(), ! c.stays);
        // On a small move lastMousePosition keeps the rest point. Tremble is therefore measured
        // from where the mouse settled, so several small moves can add up to a restart.
        EXPECT_EQ (help.lastMousePosition, c.stays ? rest : rest + c.offset);
        EXPECT_EQ (help.currentText, "Knob text");
    }
}

// A change of text restarts the delay even when the mouse moved less than the tremble distance.
TEST_F (HoverHelpTest, NewTextWithinTrembleDistanceRestartsDelay)
{
    restOn (panel.knob, { 178, 150 });

    // Two pixels further the mouse is over the next control.
    panel.knob.setTooltip ("Other text");
    moveTo (panel.knob, { 180, 150 });

    EXPECT_FALSE (help.isVisible());
    EXPECT_TRUE (help.isTimerRunning());
    EXPECT_EQ (help.currentText, "Other text");
}

TEST_F (HoverHelpTest, PressDragWheelReleaseAndExitHideBubbleAndScheduleNothing)
{
    const juce::Point<int> at (130, 140);

    struct Case
    {
        const char* what;
        // Stored as std::function so that the differently shaped handler calls fit into one table.
        std::function<void (HoverHelp&, const juce::MouseEvent&)> send;
        juce::ModifierKeys mods;
        juce::Point<int> expectedPosition;
    };
    const Case cases[] = {
        { "press", [] (HoverHelp& h, const juce::MouseEvent& e) { h.mouseDown (e); }, leftButton, at },
        { "drag", [] (HoverHelp& h, const juce::MouseEvent& e) { h.mouseDrag (e); }, leftButton, at },
        { "wheel", [] (HoverHelp& h, const juce::MouseEvent& e) { h.mouseWheelMove (e, {}); }, {}, at },
        { "release", [] (HoverHelp& h, const juce::MouseEvent& e) { h.mouseUp (e); }, leftButton, at },
        { "move with a button held", [] (HoverHelp& h, const juce::MouseEvent& e) { h.mouseMove (e); }, leftButton, at },
        { "exit", [] (HoverHelp& h, const juce::MouseEvent& e) { h.mouseExit (e); }, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starting on the background gives each case a fresh delay and bubble.
        moveTo (panel, { 10, 600 });
        restOn (panel.knob, at);

        c.send (help, eventAt (panel, panel.knob, at, c.mods));

        EXPECT_FALSE (help.isVisible());
        EXPECT_FALSE (help.isTimerRunning());
        EXPECT_TRUE (help.currentText.isEmpty());
        EXPECT_EQ (help.lastMousePosition, c.expectedPosition);
    }

    // A release leaves nothing scheduled; the next plain move schedules the
    // text again, even on the spot.
    restOn (panel.knob, at);
    help.mouseUp (eventAt (panel, panel.knob, at, leftButton));
    EXPECT_FALSE (help.isTimerRunning());
    // With the text cleared by the release, even a move to the same point counts as new and starts
    // the delay.
    moveTo (panel.knob, at);
    EXPECT_TRUE (help.isTimerRunning());
}

TEST_F (HoverHelpTest, PlacesBubbleBelowRightOrAboveAndKeepsItInsideTheMargins)
{
    struct Case { const char* what; juce::Point<int> mouse; };
    const Case cases[] = {
        { "open area", { 200, 150 } },
        { "near the bottom edge", { 200, 640 } },
        { "near the right edge", { 1040, 150 } },
        { "bottom-right corner", { 1059, 665 } },
        { "top-left corner", { 0, 0 } },
        { "outside above-left", { -40, -30 } },
        { "outside below-right", { 1200, 900 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        moveTo (panel, { 500, 500 });
        showText ("Knob text", c.mouse);

        const auto b = help.getBounds();
        // The bubble's width is the layout width plus 12 pixels on each side, and its height is
        // the layout height plus 10 above and below.
        const auto w = juce::roundToInt (help.layout.getWidth()) + 24;
        const auto h = juce::roundToInt (help.layout.getHeight()) + 20;
        EXPECT_EQ (b.getWidth(), w);
        EXPECT_EQ (b.getHeight(), h);
        EXPECT_GE (b.getX(), 8);
        EXPECT_GE (b.getY(), 8);
        EXPECT_LE (b.getRight(), 1052);
        EXPECT_LE (b.getBottom(), 658);

        // The bubble goes 22 below the mouse when it fits above the bottom margin; otherwise it
        // goes above, with its bottom 12 over the mouse.
        const bool fitsBelow = c.mouse.y + 22 + h <= ownerHeight - 8;
        // Horizontally the bubble starts 14 right of the mouse and is then clamped between the
        // left margin and 1052 minus its width.
        const auto expectedX = juce::jlimit (8, 1052 - w, c.mouse.x + 14);
        const auto expectedY = juce::jlimit (8, 658 - h, fitsBelow ? c.mouse.y + 22 : c.mouse.y - h - 12);
        EXPECT_EQ (b.getX(), expectedX);
        EXPECT_EQ (b.getY(), expectedY);
    }

    // The cases spelt out for the open area and the two edges.
    moveTo (panel, { 500, 500 });
    showText ("Knob text", { 200, 150 });
    // 200 plus 14 gives 214, and 150 plus 22 gives 172.
    EXPECT_EQ (help.getPosition(), juce::Point<int> (214, 172));

    moveTo (panel, { 500, 500 });
    showText ("Knob text", { 200, 640 });
    // At y 640 the bubble cannot fit below, so it goes above: 640 minus h minus 12, plus h, puts
    // its bottom at 628.
    EXPECT_EQ (help.getBottom(), 628);
    EXPECT_EQ (help.getX(), 214);

    moveTo (panel, { 500, 500 });
    showText ("Knob text", { 1040, 150 });
    // 1040 plus 14 would overrun, so x is clamped to 1052 minus the width and the right edge lands
    // on the margin.
    EXPECT_EQ (help.getRight(), 1052);
    EXPECT_EQ (help.getY(), 172);
}

TEST_F (HoverHelpTest, LongTextWrapsAtWordsWithin300Pixels)
{
    if (! fontsAvailable())
        GTEST_SKIP() << "no fonts installed: the layout has no glyphs to measure";

    const auto text = longText();
    showText (text, { 100, 100 });

    ASSERT_GT (help.layout.getNumLines(), 2);
    EXPECT_LE (help.layout.getWidth(), 300.0f);
    // 324 is the 300-pixel wrap width plus 24 of padding. A width above 250 shows that the lines
    // actually fill the width.
    EXPECT_LE (help.getWidth(), 324);
    EXPECT_GT (help.getWidth(), 250);
    EXPECT_EQ (help.getHeight(), juce::roundToInt (help.layout.getHeight()) + 20);
    EXPECT_GT (help.getHeight(), 3 * 14);

    // The last line is skipped because it ends with the text, not at a wrap.
    for (int i = 0; i + 1 < help.layout.getNumLines(); ++i)
    {
        const auto& line = help.layout.getLine (i);
        SCOPED_TRACE (i);
        EXPECT_LE (line.getLineBoundsX().getEnd(), 300.0f);
        // Each line ends after a whole word and its space.
        EXPECT_EQ (text[line.stringRange.getEnd() - 1], ' ');
        // The next line starts with a word, so no space carries over to it.
        EXPECT_NE (text[line.stringRange.getEnd()], ' ');
    }
}

// Builds its own owner for each size instead of using the fixture. The knob covers the whole owner
// and holds forty copies of the long text.
TEST (HoverHelp, BubbleIsNeverLargerThanOwnerLessMargins)
{
    juce::String huge;
    for (int i = 0; i < 40; ++i)
        huge << longText() << " ";

    struct Case { int width, height; };
    const Case cases[] = { { ownerWidth, ownerHeight }, { 200, 100 }, { 20, 30 }, { 10, 12 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        Panel panel (c.width, c.height);
        panel.knob.setBounds (0, 0, c.width, c.height);
        panel.knob.setTooltip (huge);
        HoverHelp help (panel);

        help.mouseMove (eventAt (panel, panel.knob, { c.width / 2, c.height / 2 }));
        help.timerCallback();

        // For 10 by 12, jmax turns the area into 0 by 0, so the bubble must shrink to nothing at
        // 8,8. For 20 by 30 the area is 4 by 14.
        const auto area = juce::Rectangle<int> (8, 8, juce::jmax (0, c.width - 16), juce::jmax (0, c.height - 16));
        EXPECT_LE (help.getWidth(), area.getWidth());
        EXPECT_LE (help.getHeight(), area.getHeight());
        EXPECT_GE (help.getX(), 8);
        EXPECT_GE (help.getY(), 8);
        EXPECT_LE (help.getRight(), 8 + area.getWidth());
        EXPECT_LE (help.getBottom(), 8 + area.getHeight());
    }
}

TEST_F (HoverHelpTest, PaintsRoundedBoxWithOutlineAndText)
{
    showText (longText(), { 100, 100 });
    const auto image = render (help);
    const auto w = image.getWidth();
    const auto h = image.getHeight();

    // The expected fill and outline colours of the bubble.
    const juce::Colour fill (0xff202c35);
    const juce::Colour outline (0xff526b79);

    // Between the outline and the text there is nothing but the fill.
    EXPECT_EQ (image.getPixelAt (w / 2, 5), fill);
    EXPECT_EQ (image.getPixelAt (5, h / 2), fill);
    EXPECT_EQ (image.getPixelAt (w - 6, h / 2), fill);

    // The one-pixel outline runs along x = 1 and y = 1, half over the fill and
    // half over the transparent pixels outside it.
    const auto onFill = fill.interpolatedWith (outline, 0.5f);
    EXPECT_LE (maxChannelDifference (image.getPixelAt (w / 2, 1), onFill), 4);
    EXPECT_LE (maxChannelDifference (image.getPixelAt (1, h / 2), onFill), 4);
    EXPECT_LE (maxChannelDifference (image.getPixelAt (w / 2, h - 2), onFill), 4);
    // Above the fill, on row 0, the outline lands at half alpha over transparent pixels.
    EXPECT_LE (maxChannelDifference (image.getPixelAt (w / 2, 0), outline.withAlpha ((juce::uint8) 128)), 4);

    // The corners are cut round.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (w - 1, h - 1).getAlpha(), 0);

    const auto folder = juce::File (DRAVONE_TEST_ARTEFACTS_DIR);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    auto file = folder.getChildFile ("hover-help-bubble.png");
    // A JUCE FileOutputStream writes at the end of an existing file, so the old image is removed
    // first to get a fresh PNG.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // The box checks above need no fonts, but the text checks below do.
    if (! fontsAvailable())
        return;

    // The text starts 12 pixels in and 10 down and is drawn in the text colour.
    const juce::Colour textColour (0xffd6e4ec);
    int textPixels = 0;
    bool textOutsidePadding = false;
    // Any pixel within 40 of the text colour on every channel counts as text, and every such pixel
    // must lie inside the padding.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (maxChannelDifference (image.getPixelAt (x, y), textColour) < 40)
            {
                ++textPixels;
                textOutsidePadding |= x < 12 || y < 10 || x >= w - 12 || y >= h - 10;
            }

    EXPECT_GT (textPixels, 100);
    EXPECT_FALSE (textOutsidePadding);
}

// Events that the framework delivers to the panel's children reach the bubble
// once, through its registration on the panel; a deleted bubble gets none.
TEST (HoverHelp, ListensToEventsOfNestedChildrenThroughTheOwner)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
        GTEST_SKIP() << "DISPLAY is not set: delivering real mouse events needs an X server (scripts/test runs under xvfb-run)";

    // Counts mouseMove calls to prove that each real event reaches the bubble exactly once.
    struct CountingHoverHelp : public HoverHelp
    {
        using HoverHelp::HoverHelp;
        void mouseMove (const juce::MouseEvent& e) override { ++moves; HoverHelp::mouseMove (e); }
        int moves = 0;
    };

    // Declared first, so it is destroyed last, after the window is gone, and X errors from tearing
    // the window down are still ignored.
    TolerantXErrors tolerantXErrors;
    Panel panel;
    panel.setOpaque (true);
    // No style flags are given. The native window peer is what lets events go through the
    // framework's real dispatch.
    panel.addToDesktop (0);
    panel.setVisible (true);
    auto* peer = panel.getPeer();
    ASSERT_NE (peer, nullptr);

    auto time = juce::Time::currentTimeMillis();
    // Each event gets a later timestamp and no modifiers.
    const auto moveTo = [&] (juce::Point<int> p)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), {},
                                juce::MouseInputSource::defaultPressure, 0.0f, ++time);
    };

    // A bubble that has come and gone leaves nothing behind on the panel; one
    // still listening would be called through freed memory below.
    auto gone = std::make_unique<HoverHelp> (panel);
    gone.reset();

    CountingHoverHelp help (panel);
    // The first move enters the window. The count is taken after it, so only the next move is
    // measured.
    moveTo ({ 310, 240 });
    const auto movesBefore = help.moves;
    // 330,245 lies inside the group but outside both inner and silent, so the group's own text
    // applies.
    moveTo ({ 330, 245 });
    EXPECT_EQ (help.moves - movesBefore, 1);
    EXPECT_EQ (help.currentText, "Group text");

    moveTo ({ 120, 120 });
    EXPECT_EQ (help.currentText, "Knob text");
    EXPECT_EQ (help.lastMousePosition, juce::Point<int> (120, 120));
    EXPECT_TRUE (help.isTimerRunning());

    // A press at the same point clears the text, as in the fixture test of press handling.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 120.0f, 120.0f }, leftButton,
                            juce::MouseInputSource::defaultPressure, 0.0f, ++time);
    EXPECT_TRUE (help.currentText.isEmpty());
    // The release that follows must leave no delay scheduled.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 120.0f, 120.0f }, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, ++time);
    EXPECT_FALSE (help.isTimerRunning());

    // The window is removed while the panel and the error handler are both still alive.
    panel.removeFromDesktop();
}
