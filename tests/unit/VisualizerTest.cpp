/*
 * Exercises the Visualizer component by calling its handlers and getters directly; it is never
 * shown (the default test checks it is not visible). Each test builds one with a chosen display
 * mode and size, then either reads the layout getters or feeds it synthetic mouse events and
 * checks its public state and the callbacks it fires. The geometry tests pin down the plot
 * rectangle, the height of the threshold line for a given value, and the label box beside the
 * line. The interaction tests call mouseDown, mouseDrag, mouseUp, mouseMove and mouseExit in the
 * order a real gesture would. Expected numbers are worked out by hand for the default 700 x 306
 * size, where the waveform plot spans y 13 to 275 and the spectrum plot spans y 13 to 259.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/Visualizer.h"

namespace
{
    // Modifier sets for the press tests. Only a left press is expected to grab the line; the other
    // two, and an empty set, must leave it alone.
    const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto middleButton = juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier);

    // Builds an event at a component-relative position with the given buttons. The component is
    // both the event component and the originator, and the click count is 1, so the handlers can
    // be called directly.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position,
                              juce::ModifierKeys mods = juce::ModifierKeys())
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, position, now, 1, false);
    }

    // Records what the editor's callbacks would see.
    struct CallbackLog
    {
        int starts = 0;
        int ends = 0;
        // Every threshold passed to onThresholdChanged, kept in call order.
        std::vector<float> values;

        // Replaces all three callbacks with lambdas that capture this log, so the log must outlive
        // any call the visualizer makes to them.
        void install (Visualizer& v)
        {
            v.onDragStart = [this] { ++starts; };
            v.onDragEnd = [this] { ++ends; };
            v.onThresholdChanged = [this] (float t) { values.push_back (t); };
        }
    };

    // The mode is assigned before setSize. The default size is the 700 x 306 that the hand-worked
    // numbers in these tests assume.
    std::unique_ptr<Visualizer> makeVisualizer (int mode, int width = 700, int height = 306)
    {
        auto v = std::make_unique<Visualizer>();
        v->displayMode = mode;
        v->setSize (width, height);
        return v;
    }

    // Used only for trace labels. Any mode other than spectrum is reported as waveform, matching
    // how the plot-area cases treat mode 7.
    const char* modeName (int mode) { return mode == Visualizer::spectrum ? "spectrum" : "waveform"; }
}

TEST (Visualizer, StartsInTheWaveformViewWithDefaults)
{
    Visualizer v;
    EXPECT_EQ (v.displayMode, Visualizer::waveform);
    EXPECT_FLOAT_EQ (v.threshold, 0.82f);
    EXPECT_FALSE (v.draggingThreshold);
    EXPECT_FALSE (v.hoveringThreshold);
    EXPECT_FALSE (v.isVisible());
    EXPECT_TRUE (v.getTooltip().isEmpty());
    EXPECT_EQ (v.getWidth(), 0);
}

TEST (Visualizer, PlotAreaOfEachView)
{
    struct Case { int mode; int w, h; juce::Rectangle<float> expected; };
    // Margins read off the cases: the waveform plot keeps 15 px left and right, 13 px above and 31
    // px below. The spectrum plot keeps 49 px right and 47 px below. Too small a size gives zero,
    // never negative, extents: a 40 x 44 waveform is 40 - 30 = 10 wide and 44 - 44 = 0 high.
    const Case cases[] = {
        { Visualizer::waveform, 700, 306, { 15.0f, 13.0f, 670.0f, 262.0f } },
        { Visualizer::spectrum, 700, 306, { 15.0f, 13.0f, 636.0f, 246.0f } },
        { 7, 700, 306, { 15.0f, 13.0f, 670.0f, 262.0f } },  // anything but 1 is the waveform
        { Visualizer::waveform, 40, 44, { 15.0f, 13.0f, 10.0f, 0.0f } },
        { Visualizer::spectrum, 60, 60, { 15.0f, 13.0f, 0.0f, 0.0f } },
        { Visualizer::spectrum, 0, 0, { 15.0f, 13.0f, 0.0f, 0.0f } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (tc.mode) + " " + juce::String (tc.w) + "x" + juce::String (tc.h));
        auto v = makeVisualizer (tc.mode, tc.w, tc.h);
        EXPECT_EQ (v->getPlotArea(), tc.expected);
    }
}

TEST (Visualizer, ThresholdLinePosition)
{
    struct Case { int mode; float threshold; float expectedY; };
    // The waveform view maps the square root linearly: y = 275 - sqrt(t) * 262, so 0.25 gives 275
    // - 131 = 144. The spectrum view maps 0 dB at the top to -90 dB at the bottom: y = 13 + 246 *
    // (-dB) / 90, so 0.01 (-40 dB) gives 122.33. Values outside 0.01 to 1 are clamped first.
    const Case cases[] = {
        { Visualizer::waveform, 0.82f, 37.75f },    // sqrt(0.82) of 262 above 275
        { Visualizer::spectrum, 0.82f, 17.71f },    // -1.72 dB on a 90 dB axis of 246
        { Visualizer::waveform, 0.01f, 248.8f },    // a tenth of the height
        { Visualizer::spectrum, 0.01f, 122.33f },   // -40 dB: 4/9 below the top
        { Visualizer::waveform, 1.0f, 13.0f },
        { Visualizer::spectrum, 1.0f, 13.0f },
        { Visualizer::waveform, 0.0f, 248.8f },     // limited to 0.01
        { Visualizer::spectrum, 5.0f, 13.0f },      // limited to 1
        { Visualizer::waveform, 0.25f, 144.0f },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (modeName (tc.mode)) + " " + juce::String (tc.threshold));
        auto v = makeVisualizer (tc.mode);
        v->threshold = tc.threshold;
        EXPECT_NEAR (v->getThresholdY(), tc.expectedY, 0.01f);
    }
}

TEST (Visualizer, LabelBoxStaysInsideThePlotAndTheHitTestFollowsIt)
{
    // labelX is 685 - 137 = 548 in both views at 700 x 306.
    struct Case { float threshold; float expectedLabelY; };
    // The box is centred on the line (line minus 11) but kept between the plot top and the plot
    // bottom minus its 22 px height. At 0.98 the line is at 15.63, and 15.63 - 11 = 4.63 is raised
    // to 13.
    const Case cases[] = {
        { 1.0f, 13.0f },     // line at the top: the box sits at the plot top
        { 0.98f, 13.0f },    // line 2.6 px below the top, still within 11 px
        { 0.25f, 133.0f },   // centred on the line at 144
        { 0.01f, 237.8f },   // lowest line, 248.8: still centred, as 237.8 <= 275 - 22
        { 0.0001f, 237.8f },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.threshold);
        auto v = makeVisualizer (Visualizer::waveform);
        v->threshold = tc.threshold;
        const auto box = v->getThresholdLabelBox();
        EXPECT_FLOAT_EQ (box.getX(), 548.0f);
        EXPECT_NEAR (box.getY(), tc.expectedLabelY, 0.01f);
        EXPECT_FLOAT_EQ (box.getWidth(), 137.0f);
        EXPECT_FLOAT_EQ (box.getHeight(), 22.0f);
    }

    // Near the bottom the box stops 22 px above the plot bottom: make the plot
    // short enough that the lowest line is within 11 px of its bottom.
    auto v = makeVisualizer (Visualizer::waveform, 700, 150);  // plot h 106, bottom 119
    v->threshold = 0.01f;                                      // line at 108.4
    const auto box = v->getThresholdLabelBox();
    // 108.4 - 11 = 97.4 would put the box bottom at 119.4, past the plot bottom, so the box is
    // held at 97.
    EXPECT_NEAR (box.getY(), 119.0f - 22.0f, 0.01f);

    // The grown box, not the line, decides far from the line.
    EXPECT_TRUE (v->isOverThresholdHandle ({ 545.1f, 119.0f - 22.0f - 3.0f }));
    // Grown by 3 px, the box spans x 545 to 688 and y 94 to 122. Its right and bottom edges are
    // excluded, so 687.9, 121.9 hits while 688 misses.
    EXPECT_TRUE (v->isOverThresholdHandle ({ 687.9f, 121.9f }));
    EXPECT_FALSE (v->isOverThresholdHandle ({ 688.0f, 100.0f }));
    EXPECT_FALSE (v->isOverThresholdHandle ({ 300.0f, 100.0f }));  // 8.4 px above the line, left of the box
}

TEST (Visualizer, HitTestAroundTheLineAndTheLabel)
{
    // Waveform view, threshold 0.25: line at y 144, label box (548, 133, 137, 22).
    struct Case { const char* what; float x, y; bool hit; };
    // The line counts within 7 px either side, from the plot's left edge at 15. Beyond that band
    // only the label box grown by 3 px, here x 545 to 688 and y 130 to 158, takes the pointer.
    const Case cases[] = {
        { "on the line", 300.0f, 144.0f, true },
        { "7 px above the line", 300.0f, 137.0f, true },
        { "7 px below the line", 300.0f, 151.0f, true },
        { "8 px above the line", 300.0f, 136.0f, false },
        { "8 px below the line", 300.0f, 152.0f, false },
        { "left edge of the plot", 15.0f, 144.0f, true },
        { "left of the plot", 14.9f, 144.0f, false },
        { "on the label, 12 px below the line", 600.0f, 156.0f, true },
        { "label grown by 3 at its bottom", 600.0f, 157.9f, true },
        { "just below the grown label", 600.0f, 158.0f, false },
        { "label grown by 3 at its top", 600.0f, 130.0f, true },
        { "right of the plot beside the label", 687.5f, 144.0f, true },
        { "right of the grown label", 688.0f, 144.0f, false },
    };

    auto v = makeVisualizer (Visualizer::waveform);
    v->threshold = 0.25f;

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        EXPECT_EQ (v->isOverThresholdHandle ({ tc.x, tc.y }), tc.hit);
    }
}

TEST (Visualizer, DraggingTheLineMapsThePointerToAThreshold)
{
    // The line is grabbed exactly where it lies, then dragged to `lineY`.
    struct Case { int mode; float lineY; float expected; };
    // The pointer height goes through the inverse mapping, is clamped to 0.01..1 and is snapped to
    // 0.01 steps. Waveform: 275 - 0.3 * 262 gives ((275 - y) / 262)^2 = 0.09. Spectrum: 136 is 123
    // px down, or 45 dB, about 0.0056, which comes out as 0.01.
    const Case cases[] = {
        { Visualizer::waveform, -50.0f, 1.0f },          // above the plot
        { Visualizer::spectrum, -50.0f, 1.0f },
        { Visualizer::waveform, 400.0f, 0.01f },         // below the plot
        { Visualizer::spectrum, 400.0f, 0.01f },
        { Visualizer::waveform, 144.0f, 0.25f },         // half the plot height
        { Visualizer::waveform, 275.0f - 0.3f * 262.0f, 0.09f },
        { Visualizer::waveform, 13.0f, 1.0f },
        { Visualizer::spectrum, 13.0f + 246.0f * 6.0f / 90.0f, 0.5f },   // -6 dB
        { Visualizer::spectrum, 136.0f, 0.01f },         // -45 dB rounds up to the lowest step
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (modeName (tc.mode)) + " " + juce::String (tc.lineY));
        auto v = makeVisualizer (tc.mode);
        CallbackLog log;
        log.install (*v);

        // Pressing exactly on the line makes the grab offset zero, so the dragged-to y becomes the
        // line's new y.
        const float startY = v->getThresholdY();
        v->mouseDown (mouseAt (*v, { 300.0f, startY }, leftButton));
        ASSERT_TRUE (v->draggingThreshold);
        v->mouseDrag (mouseAt (*v, { 300.0f, tc.lineY }, leftButton));

        EXPECT_FLOAT_EQ (v->threshold, tc.expected);
        // One drag step reports exactly one change, carrying the same value that was stored.
        ASSERT_EQ (log.values.size(), 1u);
        EXPECT_FLOAT_EQ (log.values[0], tc.expected);
    }
}

TEST (Visualizer, DragGestureCallsStartChangeAndEndOnce)
{
    auto v = makeVisualizer (Visualizer::waveform);
    CallbackLog log;
    log.install (*v);

    const float y = v->getThresholdY();
    v->mouseDown (mouseAt (*v, { 200.0f, y }, leftButton));
    EXPECT_EQ (log.starts, 1);

    // 144 gives threshold 0.25. The drag to 200 gives ((275 - 200) / 262)^2, about 0.082, which
    // snaps to 0.08; its line lies near 200.9.
    v->mouseDrag (mouseAt (*v, { 200.0f, 144.0f }, leftButton));
    v->mouseDrag (mouseAt (*v, { 200.0f, 200.0f }, leftButton));
    v->mouseUp (mouseAt (*v, { 200.0f, 200.0f }));

    EXPECT_EQ (log.starts, 1);
    EXPECT_EQ (log.ends, 1);
    ASSERT_EQ (log.values.size(), 2u);
    EXPECT_FLOAT_EQ (log.values[0], 0.25f);
    EXPECT_FALSE (v->draggingThreshold);

    // The release was on the line where it now lies: still hovering there.
    EXPECT_TRUE (v->hoveringThreshold);
    // The release at 200 is within 7 px of that 200.9 line, so the hover state and the up-down
    // cursor remain.
    EXPECT_TRUE (v->getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);

    // A release without a drag under way calls nothing.
    v->mouseUp (mouseAt (*v, { 200.0f, 20.0f }));
    EXPECT_EQ (log.ends, 1);
}

TEST (Visualizer, DragWithoutCallbacksStillMovesTheLine)
{
    auto v = makeVisualizer (Visualizer::waveform);
    // No callbacks are installed here, yet the drag must still update threshold.
    v->mouseDown (mouseAt (*v, { 200.0f, v->getThresholdY() }, leftButton));
    v->mouseDrag (mouseAt (*v, { 200.0f, 144.0f }, leftButton));
    v->mouseUp (mouseAt (*v, { 200.0f, 144.0f }));
    EXPECT_FLOAT_EQ (v->threshold, 0.25f);
}

TEST (Visualizer, PressesThatStartNoDrag)
{
    // Waveform view, default threshold: line at 37.75, label box (548, 26.75).
    struct Case { const char* what; juce::ModifierKeys mods; float x, dy; bool drags; };
    // Here the grown label box spans y 23.75 to 51.75 and x 545 to 688. At x 300 only the 7 px
    // band counts, so 8 px above and 20 px below miss, while 12 px below at x 600 (y 49.75) lands
    // in the box.
    const Case cases[] = {
        { "left press on the line", leftButton, 300.0f, 0.0f, true },
        { "left press 7 px below", leftButton, 300.0f, 7.0f, true },
        { "right press on the line", rightButton, 300.0f, 0.0f, false },
        { "middle press on the line", middleButton, 300.0f, 0.0f, false },
        { "no button reported", juce::ModifierKeys(), 300.0f, 0.0f, false },
        { "left press 8 px above, off the label", leftButton, 300.0f, -8.0f, false },
        { "left press 20 px below, off the label", leftButton, 300.0f, 20.0f, false },
        { "left press on the label 12 px below", leftButton, 600.0f, 12.0f, true },
        { "left press beside the plot", leftButton, 5.0f, 0.0f, false },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        auto v = makeVisualizer (Visualizer::waveform);
        CallbackLog log;
        log.install (*v);

        const float lineY = v->getThresholdY();
        v->mouseDown (mouseAt (*v, { tc.x, lineY + tc.dy }, tc.mods));
        // The follow-up drag shows whether the press started a gesture. Without one, mouseDrag
        // must report nothing and leave the threshold unchanged.
        v->mouseDrag (mouseAt (*v, { tc.x, 200.0f }, tc.mods));

        EXPECT_EQ (v->draggingThreshold, tc.drags);
        EXPECT_EQ (log.starts, tc.drags ? 1 : 0);
        EXPECT_EQ (log.values.size(), tc.drags ? 1u : 0u);

        if (! tc.drags)
        {
            EXPECT_FLOAT_EQ (v->threshold, 0.82f);
        }
    }
}

TEST (Visualizer, GrabOffsetIsKeptThroughoutTheDrag)
{
    // Both views are checked because the offset is applied before each view's own inverse mapping.
    for (const int mode : { (int) Visualizer::waveform, (int) Visualizer::spectrum })
    {
        SCOPED_TRACE (modeName (mode));
        auto v = makeVisualizer (mode);
        v->threshold = 0.5f;

        // Grab 5 px above the line: the line stays 5 px below the pointer, up
        // to the 0.01 steps of the value. Near the top both views move less
        // than 2 px per step; lower down the spectrum's steps grow coarse.
        const float grabY = v->getThresholdY() - 5.0f;
        v->mouseDown (mouseAt (*v, { 300.0f, grabY }, leftButton));
        // dragOffset is the pointer y minus the line y at the press. Each drag then places the
        // line at the pointer minus dragOffset, here the pointer plus 5.
        EXPECT_FLOAT_EQ (v->dragOffset, -5.0f);

        for (const float pointerY : { grabY + 1.0f, 40.0f, 55.0f, 20.0f, 30.0f })
        {
            SCOPED_TRACE (pointerY);
            v->mouseDrag (mouseAt (*v, { 300.0f, pointerY }, leftButton));
            // The 2 px tolerance covers the 0.01 snapping: where these pointers land, one step
            // moves the waveform line by about 1.5 px.
            EXPECT_NEAR (v->getThresholdY(), pointerY + 5.0f, 2.0f);
        }
    }
}

TEST (Visualizer, DragsOnAPlotWithoutHeightAreIgnored)
{
    struct Case { int mode; int height; };
    // Each size makes the plot height zero: 44 and 20 for the waveform (margins 13 + 31), and 60
    // for the spectrum (13 + 47).
    const Case cases[] = { { Visualizer::waveform, 44 }, { Visualizer::waveform, 20 }, { Visualizer::spectrum, 60 } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (modeName (tc.mode)) + " " + juce::String (tc.height));
        auto v = makeVisualizer (tc.mode, 700, tc.height);
        ASSERT_EQ (v->getPlotArea().getHeight(), 0.0f);
        CallbackLog log;
        log.install (*v);

        v->mouseDown (mouseAt (*v, { 300.0f, v->getThresholdY() }, leftButton));
        v->mouseDrag (mouseAt (*v, { 300.0f, 5.0f }, leftButton));
        v->mouseDrag (mouseAt (*v, { 300.0f, 40.0f }, leftButton));
        v->mouseUp (mouseAt (*v, { 300.0f, 40.0f }));

        // Nothing moves and nothing is reported. Any start is matched by an end, so a listener
        // tracking gestures is never left with one open.
        EXPECT_FLOAT_EQ (v->threshold, 0.82f);
        EXPECT_TRUE (log.values.empty());
        EXPECT_EQ (log.starts, log.ends);
        EXPECT_FALSE (v->draggingThreshold);
    }
}

TEST (Visualizer, HoverSetsTheCursorAndReleaseAwayRestoresIt)
{
    auto v = makeVisualizer (Visualizer::waveform);
    const float lineY = v->getThresholdY();

    // 3 px below the line is inside the 7 px band, which sets hover and the up-down cursor. y 200
    // is far from the 37.75 line, which clears both.
    v->mouseMove (mouseAt (*v, { 300.0f, lineY + 3.0f }));
    EXPECT_TRUE (v->hoveringThreshold);
    EXPECT_TRUE (v->getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);

    v->mouseMove (mouseAt (*v, { 300.0f, 200.0f }));
    EXPECT_FALSE (v->hoveringThreshold);
    EXPECT_TRUE (v->getMouseCursor() == juce::MouseCursor::NormalCursor);

    v->mouseMove (mouseAt (*v, { 300.0f, lineY }));
    // Leaving the component clears hover even though the last position was on the line.
    v->mouseExit (mouseAt (*v, { 300.0f, -5.0f }));
    EXPECT_FALSE (v->hoveringThreshold);

    // Press on the line, drag a little, then let go outside the plot: the
    // line stays at the top and the pointer is far from it.
    v->mouseMove (mouseAt (*v, { 300.0f, lineY }));
    v->mouseDown (mouseAt (*v, { 300.0f, lineY }, leftButton));
    // lineY - 30 is 7.75, above the plot top, so the threshold clamps to 1 and the line sits at
    // 13. The release at 250 is far from it, so hover clears and the normal cursor returns.
    v->mouseDrag (mouseAt (*v, { 300.0f, lineY - 30.0f }, leftButton));
    v->mouseUp (mouseAt (*v, { 300.0f, 250.0f }));
    EXPECT_FALSE (v->draggingThreshold);
    EXPECT_FALSE (v->hoveringThreshold);
    EXPECT_TRUE (v->getMouseCursor() == juce::MouseCursor::NormalCursor);
}
