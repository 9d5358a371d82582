// The editor knobs' own texts: value to text, typed text to value, the note
// names of the Sub Frequency knob and the logarithmic travel of the Sustain
// and Release knobs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "editor/RasterComponent.h"

namespace
{
    // Each enumerator is passed as the int control index of the RasterComponent text functions, so
    // its position must match that control's index there. The enum is unscoped, so the names
    // convert to int without a cast.
    enum Kind
    {
        fine = 0, humanize, threshold, sustain, release, original, amount,
        frequency, sub, output, shape, saturate, glide
    };

    // UTF-8 of "−∞ dB" (U+2212 MINUS SIGN, U+221E INFINITY), "∞" and "−".
    const char* const minusInfinityDb = "\xe2\x88\x92\xe2\x88\x9e dB";
    const char* const infinity = "\xe2\x88\x9e";
    // Kept as a std::string, unlike the two pointers above, so that the tables can write minus +
    // "6.0 dB". The char pointer infinity must be wrapped in std::string before it can be joined
    // the same way.
    const std::string minus = "\xe2\x88\x92";

    // This is the expected result wherever a typed infinity, or a finite number that overflows
    // once converted, must come back as the largest finite double of its sign.
    constexpr double largest = std::numeric_limits<double>::max();

    // fromUTF8 decodes the multi-byte sequences, so the minus and infinity signs reach the text
    // functions as single characters.
    juce::String utf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

    // Reads text through the control's value function alone, with no knob range to limit the
    // result. Knob::type below adds that step.
    double fromText (int kind, const std::string& text)
    {
        return RasterComponent::valueFromTextForControl (kind, utf8 (text));
    }

    void expectClose (double expected, double actual)
    {
        // Relative tolerance with an absolute floor of 1e-6. An expected 60 allows 6e-5 and an
        // expected 0 allows 1e-6. An expected largest allows about 1.8e302, so only values near
        // the top of the double range pass.
        EXPECT_NEAR (expected, actual, 1.0e-6 * std::max (1.0, std::abs (expected)));
    }

    // A knob as the editor sets it up: its range and our text functions.
    // Typing goes the way the knob's text box takes it: the value function,
    // then setValue, which limits and snaps to the range.
    struct Knob
    {
        juce::Slider slider;

        // The range goes in before the text functions. Both lambdas capture kind by value, so each
        // knob keeps its own control after the constructor returns.
        Knob (int kind, juce::NormalisableRange<double> range)
        {
            slider.setNormalisableRange (range);
            slider.textFromValueFunction = [kind] (double v) { return RasterComponent::textFromValueForControl (kind, v); };
            slider.valueFromTextFunction = [kind] (const juce::String& t) { return RasterComponent::valueFromTextForControl (kind, t); };
        }

        double type (const std::string& text)
        {
            // getValueFromText hands the text to valueFromTextFunction. No notification is sent,
            // since the test only reads the stored value back on the next line.
            slider.setValue (slider.getValueFromText (utf8 (text)), juce::dontSendNotification);
            return slider.getValue();
        }
    };

    juce::NormalisableRange<double> logRange (double start, double end)
    {
        // The range calls these three functions with its start, its end and the value, in place of
        // a linear interval. With logRange (50, 3000), a typed 180.5 snaps to 181.
        return { start, end, &RasterComponent::logFrom0To1, &RasterComponent::logTo0To1, &RasterComponent::snapToWholeValue };
    }
}

// Worked cases: threshold 0.01 gives 20·log10 (0.01) = -40 dB. Saturate 1.5 is 1.5 / 12 = 12.5 %,
// shown as 12. Amount 59.99 rounds to one decimal as -60.0 dB, while 60 itself is minus infinity.
// Sustain and release switch from milliseconds to seconds with two decimals at 1000.
TEST (ControlTexts, ValueToText)
{
    struct Case { int kind; double value; std::string text; };
    const Case cases[] = {
        { shape,     0.0,       "Sine" },
        { shape,     0.0009,    "Sine" },
        { shape,     0.001,     "0.1% Saw" },
        { shape,     0.1,       "10.0% Saw" },
        { shape,     0.2,       "20.0% Saw" },
        { saturate,  6.0,       "50 %" },
        { saturate,  0.1,       "1 %" },
        { saturate,  12.0,      "100 %" },
        { saturate,  1.5,       "12 %" },      // 12.5: halves go to even
        { saturate,  0.3,       "2 %" },       // 2.5
        { threshold, 0.01,      "-40.0 dB" },
        { threshold, 0.82,      "-1.7 dB" },
        { original,  1.0,       "0.0 dB" },
        { original,  2.0,       "6.0 dB" },
        { original,  0.0,       minusInfinityDb },
        { sub,       0.0,       minusInfinityDb },
        { sub,       -0.5,      minusInfinityDb },
        { sub,       0.1,       "-20.0 dB" },
        { sub,       0.000001,  "-100.0 dB" }, // -120 dB is shown as the floor
        { sustain,   180.0,     "180 ms" },
        { sustain,   999.0,     "999 ms" },
        { sustain,   1000.0,    "1.00 s" },
        { sustain,   3000.0,    "3.00 s" },
        { release,   150.0,     "150 ms" },
        { release,   2500.0,    "2.50 s" },
        { release,   387.29833, "387.298 ms" },
        { amount,    0.0,       "0.0 dB" },
        { amount,    -0.0,      "0.0 dB" },
        { amount,    12.0,      "-12.0 dB" },
        { amount,    59.99,     "-60.0 dB" },
        { amount,    60.0,      minusInfinityDb },
        { output,    0.0,       "0.0 dB" },
        { output,    -3.5,      "-3.5 dB" },
        { output,    -0.00005,  "0.0 dB" },
        { output,    12.0,      "12.0 dB" },
        { fine,      -12.0,     "-12 cts" },
        { fine,      0.0,       "0 cts" },
        { fine,      25.0,      "25 cts" },
        { fine,      0.00005,   "0 cts" },
        { humanize,  37.12,     "37.12 %" },
        { humanize,  0.00005,   "0 %" },
        { humanize,  100.0,     "100 %" },
        { frequency, 90.0,      "90 Hz" },
        { frequency, 123.4,     "123.4 Hz" },
        { glide,     1000.0,    "1000 ms" },
        { glide,     123.456789, "123.457 ms" },
        { glide,     -0.00001,  "0 ms" },
    };

    for (const auto& c : cases)
    {
        // Tags each failure with its case's kind and value, since every case fails on the same
        // line of the loop.
        SCOPED_TRACE (testing::Message() << "kind " << c.kind << ", value " << c.value);
        // Compared as a UTF-8 std::string, so the expected minus-infinity text must match byte for
        // byte.
        EXPECT_EQ (RasterComponent::textFromValueForControl (c.kind, c.value).toStdString(), c.text);
    }
}

// Gains go back through 10^(dB / 20): -6 dB gives 0.501187 and +6 dB gives 1.995262. Threshold
// -99.9 stays above zero, while -100 is already silence. Shape percentages divide by 100 (15 →
// 0.15), saturate ones scale 12 dB (50 % → 6), and seconds multiply by 1000 (2.5 s → 2500).
TEST (ControlTexts, TextToValue)
{
    struct Case { int kind; std::string text; double value; };
    const Case cases[] = {
        // Gains: infinity is silence, everything else is decibels.
        { threshold, minusInfinityDb,           0.0 },
        { original,  infinity,                  0.0 },
        { sub,       "-" + std::string (infinity), 0.0 },
        { sub,       minus + "6.0 dB",          0.501187234 },
        { original,  "-6",                      0.501187234 },
        { original,  "6.0 dB",                  1.995262315 },
        { threshold, "0",                       1.0 },
        { threshold, "-99.9",                   std::pow (10.0, -4.995) },
        { threshold, "-100",                    0.0 },
        { sub,       minus + "120 dB",          0.0 },
        // Amount: any infinity is the full cut, the sign doesn't matter.
        { amount,    "inf",                     60.0 },
        { amount,    "INF",                     60.0 },
        { amount,    infinity,                  60.0 },
        { amount,    minusInfinityDb,           60.0 },
        { amount,    "-12 dB",                  12.0 },
        { amount,    minus + "12.0 dB",         12.0 },
        { amount,    "12",                      12.0 },
        // Shape: the name of the pure sine, or a percentage of saw.
        { shape,     "Sine",                    0.0 },
        { shape,     "SINE",                    0.0 },
        { shape,     "15% Saw",                 0.15 },
        { shape,     "15",                      0.15 },
        // Saturate: a percentage of 12 dB, limited to 0..100 %.
        { saturate,  "50 %",                    6.0 },
        { saturate,  "100 %",                   12.0 },
        { saturate,  "150",                     12.0 },
        { saturate,  "-5",                      0.0 },
        // Times: seconds only when the text ends in "s" but not in "ms".
        { sustain,   "2.5 s",                   2500.0 },
        { sustain,   "2.5S",                    2500.0 },
        { release,   "1.5 s ",                  1500.0 },
        { release,   "1.5",                     1.5 },
        { sustain,   "250 ms",                  250.0 },
        { sustain,   "250 MS",                  250.0 },
        { sustain,   "250",                     250.0 },
        // The rest: the leading number, units ignored.
        { fine,      minus + "12 cts",          -12.0 },
        { fine,      "-12",                     -12.0 },
        { humanize,  "37.12 %",                 37.12 },
        { frequency, "90 Hz",                   90.0 },
        { output,    minus + "3.5 dB",          -3.5 },
        { glide,     "1.5 s",                   1.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "kind " << c.kind << ", text \"" << c.text << "\"");
        // Checked within expectClose's tolerance, since the decibel cases come from pow and are
        // not exact.
        expectClose (c.value, fromText (c.kind, c.text));
    }
}

// What the typed-text rules rest on: JUCE 7.0.5's reading of a number.
TEST (ControlTexts, JuceNumberReading)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Records how juce::String::getDoubleValue reads a text. It takes the leading number and stops
    // at the first character that can't continue it ("1 000" → 1, "2,5" → 2). A word starting with
    // inf reads as infinity, and a number too large or too small for a double becomes an infinity
    // or zero.
    struct Case { std::string text; double value; };
    const Case cases[] = {
        { "",         0.0 },
        { "abc",      0.0 },
        { "  7",      7.0 },
        { "7 dB",     7.0 },
        { "+5",       5.0 },
        { "+ 5",      0.0 },
        { "--5",      0.0 },
        { minus + "5", 0.0 },  // only the hyphen-minus is a sign
        { "1 000",    1.0 },
        { "2,5",      2.0 },
        { ".5",       0.5 },
        { "1e-999",   0.0 },
        { "nan",      nan },
        { "-NaN",     nan },
        { "inf",      inf },
        { "Infinity", inf },
        { "info",     inf },   // a word that starts like it, too
        { "-inf",     -inf },
        { "1e999",    inf },
        { "-1e999",   -inf },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("text \"" + c.text + "\"");
        const auto read = utf8 (c.text).getDoubleValue();

        // NaN never compares equal to itself, so the NaN cases are checked with isnan instead of
        // EXPECT_EQ.
        if (std::isnan (c.value))
            EXPECT_TRUE (std::isnan (read)) << read;
        else
            EXPECT_EQ (read, c.value);
    }
}

TEST (ControlTexts, BadTextGivesADefinedFiniteValue)
{
    // A NaN reads as no number (0), except on the gain knobs, where the
    // decibel rule sends it to silence; an infinity reads as the largest
    // number of its sign, which the knob then limits to its range.
    struct Case { int kind; std::string text; double value; };
    // Worked cases: sustain "1e306 s" is finite as read, but times 1000 it would be 1e309 ms,
    // above the largest double, so the expected result is largest. Threshold "" reads as no
    // number, 0 dB, which is a gain of 1. Saturate limits itself to 0..12, so "inf" gives 12
    // rather than largest.
    const Case cases[] = {
        { fine,      "",         0.0 },
        { fine,      "abc",      0.0 },
        { fine,      "nan",      0.0 },
        { fine,      "+12",      12.0 },
        { fine,      minus + " 12", 0.0 },
        { output,    "  5 dB ",  5.0 },
        { fine,      "inf",      largest },
        { fine,      "-inf",     -largest },
        { glide,     "1e999",    largest },
        { threshold, "",         1.0 },      // no number is 0 dB
        { threshold, "nan",      0.0 },
        { original,  "nan",      0.0 },
        { sub,       "-NaN dB",  0.0 },
        { threshold, "+6",       1.995262315 },
        { threshold, "inf",      largest },
        { threshold, "1e999",    largest },
        { threshold, "-inf",     0.0 },
        { threshold, "-1e999",   0.0 },
        { amount,    "nan",      0.0 },
        { amount,    "1e999",    largest },
        { amount,    "-1e999",   largest },
        { shape,     "",         0.0 },
        { shape,     "nan",      0.0 },
        { shape,     "inf",      largest },
        { saturate,  "nan",      0.0 },
        { saturate,  "inf",      12.0 },
        { saturate,  "-inf",     0.0 },
        { saturate,  minus + "5", 0.0 },
        { sustain,   "nan s",    0.0 },
        { sustain,   "inf",      largest },
        { sustain,   "1e306 s",  largest },  // finite, but not in milliseconds
        { release,   "-inf s",   -largest },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "kind " << c.kind << ", text \"" << c.text << "\"");
        expectClose (c.value, fromText (c.kind, c.text));
    }

    // Texts that each control must turn into a finite number: empty and sign-only texts, NaN and
    // infinity spelt several ways, overflowing exponents with and without a seconds unit, and the
    // bare minus and infinity signs.
    const std::string hostile[] = { "", " ", "nan", "-nan", "NaN dB", "inf", "-inf", "+inf", "Infinity s",
                                    "1e999", "-1e999", "1e999 s", "1e308 s", "-1e308 s", minus + "1e999",
                                    "1e-999", "+", "-", minus, infinity, "e5", "." };

    // Runs over every control index below numControls, so a control added there is checked against
    // all of these texts too.
    for (int kind = 0; kind < RasterComponent::numControls; ++kind)
        for (const auto& text : hostile)
            EXPECT_TRUE (std::isfinite (fromText (kind, text))) << "kind " << kind << ", text \"" << text << "\"";
}

// Here the typed value also goes through the knob's range. For threshold, the infinity sign means
// silence (0) and is raised to the range start 0.01, while "inf" becomes largest and is cut to
// 1.0. For sustain, "1.5" has no seconds unit, so it is 1.5 ms and rises to 50, and "10 s" is
// 10000 ms, cut to 3000.
TEST (ControlTexts, TypedTextEndsInsideTheKnobRange)
{
    // The braced ranges give start, end and interval; logRange builds the logarithmic ones.
    struct Case { int kind; juce::NormalisableRange<double> range; std::string text; double value; };
    const Case cases[] = {
        { threshold, { 0.01, 1.0, 0.01 },  infinity,   0.01 },
        { threshold, { 0.01, 1.0, 0.01 },  "inf",      1.0 },
        { threshold, { 0.01, 1.0, 0.01 },  "nan",      0.01 },
        { original,  { 0.0, 2.0, 0.0001 }, "nan",      0.0 },
        { sub,       { 0.0, 1.0, 0.0001 }, "nan",      0.0 },
        { amount,    { 0.0, 60.0, 0.01 },  "1e999",    60.0 },
        { saturate,  { 0.0, 12.0, 0.1 },   "nan",      0.0 },
        { shape,     { 0.0, 0.2, 0.001 },  "inf",      0.2 },
        { fine,      { -100.0, 100.0, 1.0 }, "-1e999", -100.0 },
        { sustain,   logRange (50.0, 3000.0), "10 s",  3000.0 },
        { sustain,   logRange (50.0, 3000.0), "1.5",   50.0 },
        { sustain,   logRange (50.0, 3000.0), "180.5", 181.0 },
        { sustain,   logRange (50.0, 3000.0), "inf",   3000.0 },
        { sustain,   logRange (50.0, 3000.0), "nan",   50.0 },
        { release,   logRange (20.0, 5000.0), "-inf",  20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "kind " << c.kind << ", text \"" << c.text << "\"");
        Knob knob (c.kind, c.range);
        EXPECT_DOUBLE_EQ (knob.type (c.text), c.value);
    }
}

// Whole values 39 to 50 name one semitone each. Other values go to the nearest whole note (44.6 →
// A1, 44.4 → G#1), and anything outside 39..50 takes the name of the nearer end.
TEST (ControlTexts, NoteNames)
{
    // Indexed by note - 39, so the twelve names must stay in order starting from 39.
    const char* const names[] = { "D#1", "E1", "F1", "F#1", "G1", "G#1", "A1", "A#1", "B1", "C2", "C#2", "D2" };

    for (int note = 39; note <= 50; ++note)
        EXPECT_EQ (RasterComponent::noteNameFromValue (note).toStdString(), names[note - 39]) << note;

    struct Case { double value; const char* name; };
    const Case cases[] = {
        { 44.6, "A1" },
        { 44.4, "G#1" },
        { 38.0, "D#1" },
        { 0.0,  "D#1" },
        { 51.0, "D2" },
        { 127.0, "D2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RasterComponent::noteNameFromValue (c.value).toStdString(), c.name) << c.value;
}

// The expected numbers fit start · (end / start)^p and its inverse. The centre of 50..3000 is sqrt
// (50 · 3000) ≈ 387.3, and 180 ms sits at ln (3.6) / ln (60) ≈ 0.3129 of the travel.
TEST (ControlTexts, LogarithmicTravel)
{
    // Centres of travel and the defaults' positions, as shown on the knobs.
    EXPECT_NEAR (RasterComponent::logFrom0To1 (50.0, 3000.0, 0.5), 387.3, 0.05);
    // The centre of the release travel is sqrt (20 · 5000) ≈ 316.2.
    EXPECT_NEAR (RasterComponent::logFrom0To1 (20.0, 5000.0, 0.5), 316.2, 0.05);
    EXPECT_NEAR (RasterComponent::logTo0To1 (50.0, 3000.0, 180.0), 0.3129, 0.00005);
    // 150 ms sits at ln (7.5) / ln (250) ≈ 0.3649 of the release travel.
    EXPECT_NEAR (RasterComponent::logTo0To1 (20.0, 5000.0, 150.0), 0.3649, 0.00005);

    struct Range { double start, end; };
    const Range ranges[] = { { 50.0, 3000.0 }, { 20.0, 5000.0 } };

    for (const auto& r : ranges)
    {
        SCOPED_TRACE (testing::Message() << r.start << " to " << r.end);
        // The ends must map exactly, with no rounding drift, in both directions.
        EXPECT_DOUBLE_EQ (RasterComponent::logFrom0To1 (r.start, r.end, 0.0), r.start);
        EXPECT_DOUBLE_EQ (RasterComponent::logFrom0To1 (r.start, r.end, 1.0), r.end);
        EXPECT_DOUBLE_EQ (RasterComponent::logTo0To1 (r.start, r.end, r.start), 0.0);
        EXPECT_DOUBLE_EQ (RasterComponent::logTo0To1 (r.start, r.end, r.end), 1.0);

        // A step of 0.125 is exact in binary, so the loop reaches 1.0 exactly and checks nine
        // positions on the round trip.
        for (double p = 0.0; p <= 1.0; p += 0.125)
            EXPECT_NEAR (RasterComponent::logTo0To1 (r.start, r.end, RasterComponent::logFrom0To1 (r.start, r.end, p)), p, 1.0e-12);

        // Equal travel gives equal ratios.
        const auto quarter = RasterComponent::logFrom0To1 (r.start, r.end, 0.25);
        const auto half = RasterComponent::logFrom0To1 (r.start, r.end, 0.5);
        // For 50..3000 the quarter point is about 139.2, and both 139.2 / 50 and 387.3 / 139.2
        // come to about 2.78.
        EXPECT_NEAR (quarter / r.start, half / quarter, 1.0e-9);
    }
}

// Values round to the nearest whole number with halves away from zero (180.5 → 181). The result is
// held inside start..end (3100 → 3000, 49.4 → 50), and a NaN gives the start.
TEST (ControlTexts, SnapToWholeValue)
{
    struct Case { double start, end, value, snapped; };
    const Case cases[] = {
        { 50.0, 3000.0, 49.6,   50.0 },
        { 50.0, 3000.0, 49.4,   50.0 },
        { 50.0, 3000.0, 180.5,  181.0 },
        { 50.0, 3000.0, 180.49, 180.0 },
        { 50.0, 3000.0, 3100.0, 3000.0 },
        { 20.0, 5000.0, 20.0,   20.0 },
        { 20.0, 5000.0, 5000.4, 5000.0 },
        { 0.0,  10.0,   2.5,    3.0 },   // halves away from zero, not to even
        { 50.0, 3000.0, std::numeric_limits<double>::quiet_NaN(), 50.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RasterComponent::snapToWholeValue (c.start, c.end, c.value), c.snapped) << c.value;
}
