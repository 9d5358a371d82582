#pragma once

// What the plug-in window must look like and do on a real screen, whichever
// format opened it. Each check drives the mouse and reads screenshots through
// a desktop::Driver, and reads the parameters as the host sees them.
//
// Positions are design coordinates of the window's 1060 x 666 surface; a
// Placement maps them to screen pixels for the window's position and scale.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "DesktopDriver.h"

namespace editorWindow
{
constexpr int designWidth = 1060;
constexpr int designHeight = 666;

const juce::Colour ground { 0xff080e13 };
const juce::Colour border { 0xff334955 };
const juce::Colour panelTopLeft { 0xff34414b };
const juce::Colour panelBottomRight { 0xff10191f };
const juce::Colour accent { 0xff71d9e9 };
const juce::Colour innerDiscTopLeft { 0xff374650 };
const juce::Colour innerDiscBottomRight { 0xff111a22 };
const juce::Colour bubbleFill { 0xff202c35 };
const juce::Colour bubbleOutline { 0xff526b79 };
const juce::Colour helpText { 0xffd6e4ec };

// The scan-line texture lays white at alpha 2 to 7 over the background, so
// background pixels may come out up to 7 steps lighter than painted.
constexpr int textureLift = 7;

struct Placement
{
    juce::Point<int> origin;   // the screen pixel of the window's top-left corner
    float scale = 1.0f;

    // The screen pixel that covers a design point.
    juce::Point<int> pixelAt (juce::Point<float> design) const
    {
        return origin + juce::Point<int> ((int) std::floor (design.x * scale), (int) std::floor (design.y * scale));
    }

    // The design point at the centre of a screen pixel.
    juce::Point<float> designAt (juce::Point<int> pixel) const
    {
        return (pixel - origin).toFloat().translated (0.5f, 0.5f) / scale;
    }

    juce::Rectangle<int> screenArea() const
    {
        return { origin.x, origin.y, juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale) };
    }
};

// The parameter's text as the host shows it, by parameter ID.
using HostText = std::function<juce::String (const char* parameterId)>;

//==============================================================================
inline ::testing::AssertionResult colourWithin (juce::Colour actual, juce::Colour expected, int below, int above)
{
    const int differences[] = { (int) actual.getRed() - (int) expected.getRed(),
                                (int) actual.getGreen() - (int) expected.getGreen(),
                                (int) actual.getBlue() - (int) expected.getBlue() };

    for (int d : differences)
        if (d < -below || d > above)
            return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (false) << " is not 0x"
                                                 << expected.toDisplayString (false) << " (-" << below << " / +" << above << ")";

    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    return colourWithin (actual, expected, tolerance, tolerance);
}

inline juce::Colour pixel (const juce::Image& shot, juce::Point<int> at)
{
    return shot.getPixelAt (at.x, at.y);
}

// The colour of a linear gradient at a point, as JUCE's renderer computes it.
inline juce::Colour gradientAt (juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end,
                                juce::Point<float> at)
{
    const auto along = end - start;
    const auto t = ((at - start).x * along.x + (at - start).y * along.y) / (along.x * along.x + along.y * along.y);
    return from.interpolatedWith (to, juce::jlimit (0.0f, 1.0f, t));
}

//==============================================================================
// The window's background: ground, border and the six panels, each sampled
// where no control covers it.
struct BackgroundSample
{
    const char* what;
    juce::Point<float> at;
    juce::Rectangle<float> panel;   // empty: ground or border
    juce::Colour colour;            // for ground and border
};

inline std::vector<BackgroundSample> backgroundSamples()
{
    const juce::Rectangle<float> none;

    return {
        { "ground left of the panels", { 9, 330 }, none, ground },
        { "ground between Tuning and Input / Trigger", { 309, 200 }, none, ground },
        { "ground between the header and the panels", { 600, 71 }, none, ground },
        { "ground right of the panels", { 1050, 330 }, none, ground },
        { "border, left edge", { 5, 330 }, none, border },
        { "border, top edge", { 530, 5 }, none, border },
        { "header panel", { 600, 40 }, { 14, 14, 1032, 53 }, {} },
        { "Tuning panel", { 20, 300 }, { 14, 75, 291, 360 }, {} },
        { "Input / Trigger panel", { 320, 300 }, { 313, 75, 733, 360 }, {} },
        { "Envelope panel", { 20, 600 }, { 14, 443, 359, 210 }, {} },
        { "Bass Reduction panel", { 390, 600 }, { 381, 443, 244, 210 }, {} },
        { "Mix panel", { 640, 600 }, { 633, 443, 413, 210 }, {} },
    };
}

inline ::testing::AssertionResult backgroundAsDesigned (const juce::Image& shot, const Placement& at,
                                                        const BackgroundSample& sample)
{
    const auto screen = at.pixelAt (sample.at);
    auto expected = sample.colour;

    if (! sample.panel.isEmpty())
        expected = gradientAt (panelTopLeft, sample.panel.getTopLeft(), panelBottomRight, sample.panel.getBottomRight(),
                               at.designAt (screen));

    // Two steps either way for the rounding of gradients and of the scaled texture.
    auto result = colourWithin (pixel (shot, screen), expected, 2, textureLift + 2);
    return result << " at screen " << screen.toString();
}

//==============================================================================
// The knobs: their bounds from the layout, their text boxes, and where each
// stands in its travel in a new plug-in instance.
struct Knob
{
    const char* name;
    const char* parameterId;
    juce::Rectangle<int> bounds;
    int textBoxHeight;   // 0: none
    bool compact;
    double defaultProportion;
};

inline const std::vector<Knob>& knobs()
{
    const auto skewed = [] (double value, double start, double end, double skew) { return std::pow ((value - start) / (end - start), skew); };
    const auto logarithmic = [] (double value, double start, double end) { return std::log (value / start) / std::log (end / start); };

    static const std::vector<Knob> table {
        { "Fine",          "tune",          { 27, 244, 82, 78 },   18, true,  0.5 },
        { "Glide",         "glide",         { 118, 244, 82, 78 },  18, true,  0.0 },
        { "Humanize",      "humanize",      { 209, 244, 82, 78 },  18, true,  0.0 },
        { "Shape",         "shape",         { 27, 350, 134, 78 },  18, true,  0.0 },
        { "Saturate",      "drive",         { 167, 350, 99, 78 },  18, true,  0.0 },
        { "Threshold",     "threshold",     { 33, 501, 100, 112 }, 22, false, skewed (0.82, 0.01, 1.0, 0.4) },
        { "Sustain",       "sustain",       { 144, 501, 100, 112 }, 22, false, logarithmic (180.0, 50.0, 3000.0) },
        { "Release",       "release",       { 255, 501, 100, 112 }, 22, false, logarithmic (150.0, 20.0, 5000.0) },
        { "Amount",        "bassReduce",    { 403, 501, 98, 112 },  22, false, 0.0 },
        { "Frequency",     "bassFrequency", { 512, 501, 98, 112 },  22, false, skewed (90.0, 30.0, 250.0, 0.5) },
        { "Original",      "dry",           { 650, 501, 100, 112 }, 22, false, skewed (1.0, 0.0, 2.0, 0.4) },
        { "Sub",           "level",         { 781, 501, 100, 112 }, 22, false, skewed (0.1, 0.0, 1.0, 0.4) },
        { "Output",        "output",        { 912, 501, 100, 112 }, 22, false, 0.5 },
        // 45 sits at the middle of the note knob's travel.
        { "Sub Frequency", "frequency",     { 35, 111, 112, 96 },    0, false, 0.5 },
    };

    return table;
}

inline const Knob& knobNamed (const juce::String& name)
{
    for (const auto& k : knobs())
        if (name == k.name)
            return k;

    jassertfalse;
    return knobs().front();
}

struct KnobGeometry
{
    juce::Point<float> centre;
    float radius;
};

// The knob area is the slider less its text box; a compact knob is sized and
// centred as if 4 pixels shorter.
inline KnobGeometry geometryOf (const Knob& knob)
{
    const int textBox = knob.textBoxHeight > 0 ? std::min (knob.textBoxHeight, knob.bounds.getHeight() - 15) : 0;
    const float w = (float) knob.bounds.getWidth();
    const float h = (float) (knob.bounds.getHeight() - textBox) - (knob.compact ? 4.0f : 0.0f);
    return { { (float) knob.bounds.getX() + w / 2.0f, (float) knob.bounds.getY() + h / 2.0f },
             (std::min (w, h) - 16.0f) / 2.0f };
}

// The colour of the inner disc at its centre: halfway along its gradient.
inline juce::Colour innerDiscCentre() { return innerDiscTopLeft.interpolatedWith (innerDiscBottomRight, 0.5f); }

struct PointerPixel
{
    juce::Point<int> screen;
    float margin;   // how far the pixel lies inside the pointer's stroke; > 0: fully covered
};

// The screen pixel that lies deepest inside the pointer, a 2.5 wide line from
// 0.42 to 0.73 of the knob's radius at the angle of the given proportion.
inline PointerPixel pointerPixel (const Knob& knob, double proportion, const Placement& at)
{
    const auto g = geometryOf (knob);
    const float start = 1.22f * juce::MathConstants<float>::pi;
    const float end = 2.78f * juce::MathConstants<float>::pi;
    const float angle = start + (float) proportion * (end - start);
    const juce::Point<float> direction { std::sin (angle), -std::cos (angle) };
    const juce::Point<float> normal { -direction.y, direction.x };

    const auto s = at.scale;
    const auto centre = g.centre * s;
    const float inner = 0.42f * g.radius * s, outer = 0.73f * g.radius * s, halfWidth = 1.25f * s;
    const float acrossReach = 0.5f * (std::abs (normal.x) + std::abs (normal.y));
    const float alongReach = 0.5f * (std::abs (direction.x) + std::abs (direction.y));

    PointerPixel best { {}, -1.0e9f };

    for (int y = (int) (centre.y - outer) - 2; y <= (int) (centre.y + outer) + 2; ++y)
    {
        for (int x = (int) (centre.x - outer) - 2; x <= (int) (centre.x + outer) + 2; ++x)
        {
            const juce::Point<float> v { (float) x + 0.5f - centre.x, (float) y + 0.5f - centre.y };
            const float along = v.x * direction.x + v.y * direction.y;
            const float across = v.x * normal.x + v.y * normal.y;
            const float margin = std::min ({ halfWidth - std::abs (across) - acrossReach,
                                             along - alongReach - inner, outer - along - alongReach });

            if (margin > best.margin)
                best = { at.origin + juce::Point<int> (x, y), margin };
        }
    }

    return best;
}

// Every knob's disc centre and its pointer where the knob's value puts it.
inline void expectKnobsAsDesigned (const juce::Image& shot, const Placement& at,
                                   const std::function<double (const Knob&)>& proportionOf)
{
    for (const auto& knob : knobs())
    {
        SCOPED_TRACE (knob.name);
        const auto centre = at.pixelAt (geometryOf (knob).centre);
        EXPECT_TRUE (colourNear (pixel (shot, centre), innerDiscCentre(), 3)) << "disc centre at screen " << centre.toString();

        const auto pointer = pointerPixel (knob, proportionOf (knob), at);
        ASSERT_GT (pointer.margin, 0.0f);
        EXPECT_TRUE (colourNear (pixel (shot, pointer.screen), accent)) << "pointer at screen " << pointer.screen.toString();
    }
}

inline void expectPaintedAsDesigned (const juce::Image& shot, const Placement& at)
{
    ASSERT_TRUE (shot.isValid());

    for (const auto& sample : backgroundSamples())
        EXPECT_TRUE (backgroundAsDesigned (shot, at, sample)) << sample.what;

    expectKnobsAsDesigned (shot, at, [] (const Knob& k) { return k.defaultProportion; });
}

// Waits until the window shows the designed background; the screenshot it
// ended with.
inline juce::Image waitForDesignedWindow (desktop::Driver& driver, const Placement& at, const juce::String& name)
{
    return driver.screenshotUntil (name, [&] (const juce::Image& shot)
    {
        for (const auto& sample : backgroundSamples())
            if (! backgroundAsDesigned (shot, at, sample))
                return false;

        return true;
    });
}

//==============================================================================
// A knob follows the mouse 1/250 of its travel per pixel: 50 pixels up take
// Output from 0 dB, the middle, to 9.60 dB.
inline void expectKnobTurnReachesHost (desktop::Driver& driver, const Placement& at, const HostText& hostText)
{
    ASSERT_EQ (at.scale, 1.0f) << "drag distances are worked out at scale 1";
    const auto& output = knobNamed ("Output");
    const auto centre = at.pixelAt (geometryOf (output).centre);

    ASSERT_EQ (hostText (output.parameterId), "0.00");
    ASSERT_TRUE (driver.drag (centre, centre.translated (0, -50))) << driver.lastError;

    EXPECT_TRUE (driver.waitUntil ([&] { return hostText (output.parameterId) == "9.60"; }))
        << "the host sees " << hostText (output.parameterId);

    const auto turned = pointerPixel (output, 0.7, at);
    const auto before = pointerPixel (output, output.defaultProportion, at);
    const auto shot = driver.screenshotUntil ("knob-turned", [&] (const juce::Image& s) { return colourNear (pixel (s, turned.screen), accent); });
    EXPECT_TRUE (colourNear (pixel (shot, turned.screen), accent)) << "pointer at 0.7 of the travel";
    EXPECT_FALSE (colourNear (pixel (shot, before.screen), accent, 40)) << "the pointer left the middle";
}

// In the waveform view the threshold line sits at the square root of the
// threshold up the plot (13 + 262 - 262 sqrt 0.82 = 37.75 in the display at
// 327, 113); dragging it to half the plot height gives 0.5 squared, 0.25.
inline void expectThresholdDragReachesHost (desktop::Driver& driver, const Placement& at, const HostText& hostText)
{
    ASSERT_EQ (at.scale, 1.0f) << "drag distances are worked out at scale 1";
    const juce::Point<float> display { 327, 113 };
    const float plotTop = 13, plotHeight = 262;
    const float lineY = plotTop + plotHeight - plotHeight * std::sqrt (0.82f);

    ASSERT_EQ (hostText ("threshold"), "0.82");

    // Grabbed a quarter pixel below the line; the line keeps that distance.
    const auto press = at.pixelAt (display + juce::Point<float> (173, std::ceil (lineY)));
    const auto release = at.pixelAt (display + juce::Point<float> (173, plotTop + plotHeight / 2));
    ASSERT_TRUE (driver.drag (press, release)) << driver.lastError;

    EXPECT_TRUE (driver.waitUntil ([&] { return hostText ("threshold") == "0.25"; }))
        << "the host sees " << hostText ("threshold");
}

//==============================================================================
// The area where two screenshots differ clearly. A partial repaint may come
// out a step lighter or darker than the first paint of the same pixels.
inline juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> within)
{
    constexpr int repaintNoise = 6;
    within = within.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int left = within.getRight(), top = within.getBottom(), right = within.getX(), bottom = within.getY();

    for (int y = within.getY(); y < within.getBottom(); ++y)
    {
        for (int x = within.getX(); x < within.getRight(); ++x)
        {
            const auto p = first.getPixelColour (x, y), q = second.getPixelColour (x, y);

            if (std::abs ((int) p.getRed() - (int) q.getRed()) > repaintNoise
                || std::abs ((int) p.getGreen() - (int) q.getGreen()) > repaintNoise
                || std::abs ((int) p.getBlue() - (int) q.getBlue()) > repaintNoise)
            {
                left = std::min (left, x);
                right = std::max (right, x + 1);
                top = std::min (top, y);
                bottom = std::max (bottom, y + 1);
            }
        }
    }

    return right > left ? juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom) : juce::Rectangle<int>();
}

// With hover help on, the mouse resting on the Fine knob brings up its help
// after 450 ms: a bubble 14 right of and 22 below the mouse, filled and
// outlined in the help colours, with light text, no wider than 300 + 24.
inline void expectHoverBubble (desktop::Driver& driver, const Placement& at)
{
    ASSERT_EQ (at.scale, 1.0f) << "bubble offsets are worked out at scale 1";
    const auto window = at.screenArea();
    const auto tooltipsButton = at.pixelAt ({ 991 + 18, 27 + 13 });
    const auto restingPlace = at.pixelAt ({ 600, 40 });   // the header: no help there
    const auto fine = at.pixelAt (geometryOf (knobNamed ("Fine")).centre);

    ASSERT_TRUE (driver.click (tooltipsButton)) << driver.lastError;
    ASSERT_TRUE (driver.moveMouse (restingPlace)) << driver.lastError;
    driver.keepRunning (700);
    const auto before = driver.screenshot ("bubble-before");
    ASSERT_TRUE (before.isValid()) << driver.lastError;

    const auto moved = std::chrono::steady_clock::now();
    ASSERT_TRUE (driver.moveMouse (fine)) << driver.lastError;
    const auto early = driver.screenshot ("bubble-early");
    const auto earlyTakenWithin = std::chrono::steady_clock::now() - moved;

    const auto expectedTopLeft = fine + juce::Point<int> (14, 22);
    const auto shown = driver.screenshotUntil ("bubble-shown", [&] (const juce::Image& shot)
    {
        return colourNear (pixel (shot, expectedTopLeft + juce::Point<int> (5, 5)), bubbleFill, 1)
               && ! differingArea (before, shot, window).isEmpty();
    });
    ASSERT_TRUE (shown.isValid()) << driver.lastError;

    const auto bubble = differingArea (before, shown, window);
    ASSERT_FALSE (bubble.isEmpty()) << "no bubble appeared";
    EXPECT_NEAR (bubble.getX(), expectedTopLeft.x, 1) << bubble.toString();
    EXPECT_NEAR (bubble.getY(), expectedTopLeft.y, 1) << bubble.toString();
    EXPECT_LE (bubble.getWidth(), 300 + 24 + 1) << bubble.toString();
    EXPECT_GE (bubble.getHeight(), 20 + 14) << bubble.toString();
    EXPECT_TRUE (window.reduced (8).contains (bubble)) << bubble.toString();

    const auto x = expectedTopLeft.x, y = expectedTopLeft.y;
    EXPECT_TRUE (colourNear (pixel (shown, { x + 5, y + 5 }), bubbleFill, 1)) << "inside the top-left corner";
    EXPECT_TRUE (colourNear (pixel (shown, { x + 5, bubble.getCentreY() }), bubbleFill, 1)) << "left margin";
    EXPECT_TRUE (colourNear (pixel (shown, { bubble.getCentreX(), y + 4 }), bubbleFill, 1)) << "top margin";
    // The outline's line, one pixel wide, lies half on the bubble's second column.
    const auto outlineGap = bubbleOutline.getGreen() - bubbleFill.getGreen();
    EXPECT_TRUE (colourWithin (pixel (shown, { x + 1, bubble.getCentreY() }), bubbleFill.interpolatedWith (bubbleOutline, 0.5f),
                               outlineGap / 4, outlineGap / 4))
        << "the outline, half over the fill";

    bool hasText = false;

    for (int ty = y + 10; ty < bubble.getBottom() - 10 && ! hasText; ++ty)
        for (int tx = x + 12; tx < bubble.getRight() - 12 && ! hasText; ++tx)
            hasText = colourNear (pixel (shown, { tx, ty }), helpText, 24);

    EXPECT_TRUE (hasText) << "no text in the help colour";

    // Taken before 450 ms could have passed, the early screenshot shows no bubble yet.
    if (earlyTakenWithin < std::chrono::milliseconds (400))
        EXPECT_TRUE (differingArea (before, early, bubble).isEmpty()) << "the bubble showed at once";

    // Back on the header, the help goes away.
    ASSERT_TRUE (driver.moveMouse (restingPlace)) << driver.lastError;
    const auto after = driver.screenshotUntil ("bubble-gone", [&] (const juce::Image& shot) { return differingArea (before, shot, bubble).isEmpty(); });
    EXPECT_TRUE (differingArea (before, after, bubble).isEmpty()) << "the bubble stayed";
}
}
