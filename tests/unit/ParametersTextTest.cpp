// Host texts of the parameters, exercised the way a host does: getText on the
// normalised value with the host's maximum length, and getValueForText followed
// by setValueNotifyingHost when a user types a value.

#include <gtest/gtest.h>

#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

namespace
{
    // juce::String reads a bare char pointer as ASCII, so the multi-byte signs must come through
    // CharPointer_UTF8.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    // "−∞ dB" with U+2212 MINUS SIGN and U+221E INFINITY.
    const char* const minusInfinityDb = "\xe2\x88\x92\xe2\x88\x9e dB";

    // What a host does with one plug-in instance.
    struct Host
    {
        DravoneAudioProcessor processor;

        juce::RangedAudioParameter& param (const char* id)
        {
            auto* p = processor.parameters.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        // The value in the parameter's own units, as the audio code reads it.
        float raw (const char* id) { return dravone::parameters::read (processor.parameters, id); }

        void setRaw (const char* id, float value)
        {
            auto& p = param (id);
            // Real units go to the normalised 0..1 position through the parameter's range, then in
            // through the host's call.
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        juce::String text (const char* id, int maximumLength = 1024)
        {
            auto& p = param (id);
            // 1024 leaves every text uncut; the last test passes 3 to see what a host's short
            // field gets.
            return p.getText (p.getValue(), maximumLength);
        }

        // The user types a text into the host's field.
        float enter (const char* id, const juce::String& typed)
        {
            auto& p = param (id);
            // getValueForText gives a normalised position; reading raw afterwards shows where the
            // parameter snapped or clamped it.
            p.setValueNotifyingHost (p.getValueForText (typed));
            return raw (id);
        }
    };
}

TEST (ParametersText, DefaultTexts)
{
    struct Case { const char* id; const char* name; const char* text; };
    // Decimals follow each float's interval, so level's 0.0001 gives "0.1000" and threshold's 0.01
    // gives "0.82"; integers have none, and bassReduce and drive carry their own units.
    const Case cases[] = {
        { "frequency",     "Frequency",      "45" },
        { "level",         "Level",          "0.1000" },
        { "dry",           "Original",       "1.0000" },
        { "threshold",     "Threshold",      "0.82" },
        { "sustain",       "Sustain",        "180" },
        { "release",       "Release",        "150" },
        { "tune",          "Tune",           "0" },
        { "humanize",      "Humanize",       "0.00" },
        { "midiFollow",    "MIDI Follow",    "Off" },
        { "polarity",      "Polarity",       "Off" },
        { "output",        "Output",         "0.00" },
        { "bassReduce",    "Bass Reduction", "0.0 dB" },
        { "bassFrequency", "Bass Frequency", "90.0" },
        { "shape",         "Shape",          "0.000" },
        { "drive",         "Saturate",       "0 %" },
        { "glide",         "Glide",          "0" },
    };

    Host host;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = host.param (c.id);
        EXPECT_EQ (p.getName (1024), c.name);
        EXPECT_EQ (p.getCurrentValueAsText(), c.text);
        // The label travels separately; no text carries it.
        EXPECT_FALSE (p.getCurrentValueAsText().contains ("ms"));
    }

    // The unit lives only in the label, which is separate from the value text.
    EXPECT_EQ (host.param ("glide").getLabel(), "ms");
}

TEST (ParametersText, ValueTexts)
{
    struct Case { const char* id; float value; juce::String text; };
    // bassReduce shows a reduction as negative dB and its top of 60 as minus infinity; just below
    // that, 59.99 shows "-60.0 dB".
    const Case cases[] = {
        { "bassReduce",    60.0f,    utf8 (minusInfinityDb) },
        { "bassReduce",    59.99f,   "-60.0 dB" },
        { "bassReduce",    30.2f,    "-30.2 dB" },
        { "bassReduce",    12.0f,    "-12.0 dB" },
        { "bassReduce",    0.0f,     "0.0 dB" },   // never "-0.0 dB" at exactly zero
        { "bassReduce",    0.03f,    "-0.0 dB" },  // a real, if tiny, reduction
        { "bassReduce",    0.01f,    "-0.0 dB" },
        { "drive",         12.0f,    "100 %" },
        { "drive",         6.0f,     "50 %" },
        { "drive",         3.0f,     "25 %" },
        { "drive",         0.1f,     "1 %" },
        { "level",         0.5f,     "0.5000" },
        { "dry",           2.0f,     "2.0000" },
        { "threshold",     1.0f,     "1.00" },
        { "humanize",      37.5f,    "37.50" },
        { "output",        -24.0f,   "-24.00" },
        { "output",        6.5f,     "6.50" },
        { "bassFrequency", 250.0f,   "250.0" },
        { "shape",         0.2f,     "0.200" },
        { "glide",         250.0f,   "250" },
        { "glide",         1000.0f,  "1000" },
        { "tune",          -100.0f,  "-100" },
        { "tune",          37.0f,    "37" },
        { "release",       5000.0f,  "5000" },
        { "frequency",     39.0f,    "39" },
        { "midiFollow",    1.0f,     "On" },
        { "polarity",      1.0f,     "On" },
    };

    Host host;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + juce::String (c.value));
        host.setRaw (c.id, c.value);
        EXPECT_EQ (host.text (c.id), c.text);
    }
}

TEST (ParametersText, TypedTexts)
{
    struct Case { const char* id; juce::String typed; float expected; };
    // Out-of-range input clamps to the ends and text that is not a number reads as 0, then clamps:
    // "75" gives 60 and "lots" gives 0.
    const Case cases[] = {
        // Every spelling of infinity means full reduction.
        { "bassReduce",    "inf",                   60.0f },
        { "bassReduce",    "INF",                   60.0f },
        { "bassReduce",    "-inf dB",               60.0f },
        { "bassReduce",    "Infinity",              60.0f },
        { "bassReduce",    utf8 ("\xe2\x88\x9e"),   60.0f },
        { "bassReduce",    utf8 (minusInfinityDb),  60.0f },
        // Reductions may be typed with either sign, and with the text's own minus.
        { "bassReduce",    "-12 dB",                12.0f },
        { "bassReduce",    "12",                    12.0f },
        { "bassReduce",    utf8 ("\xe2\x88\x92" "12.0 dB"), 12.0f },
        { "bassReduce",    "75",                    60.0f },
        { "bassReduce",    "lots",                  0.0f },
        { "drive",         "150",                   12.0f },
        { "drive",         "-5",                    0.0f },
        { "drive",         "50 %",                  6.0f },
        { "drive",         "25",                    3.0f },
        { "drive",         "none",                  0.0f },
        { "frequency",     "45.7",                  45.0f },
        { "frequency",     "low",                   39.0f },   // reads 0, limited to the start
        { "frequency",     "99",                    50.0f },
        { "tune",          "200",                   100.0f },
        { "tune",          "-37 cents",             -37.0f },
        { "sustain",       "20",                    50.0f },
        { "release",       "1234.9",                1234.0f },
        { "threshold",     "0.123456",              0.12f },
        { "threshold",     "5",                     1.0f },
        { "threshold",     "0",                     0.01f },
        { "level",         "0.25",                  0.25f },
        { "dry",           "3",                     2.0f },
        { "humanize",      "12.346",                12.35f },
        { "output",        "-30",                   -24.0f },
        { "output",        "3.456 dB",              3.46f },
        { "bassFrequency", "90.04",                 90.0f },
        { "bassFrequency", "10",                    30.0f },
        { "shape",         "0.5",                   0.2f },
        { "glide",         "12.4",                  12.0f },
        { "glide",         "nothing",               0.0f },
    };

    Host host;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- \"" + c.typed + "\"");
        auto& p = host.param (c.id);
        // Start away from the expected value so a parse that does nothing shows.
        host.param (c.id).setValueNotifyingHost (p.convertTo0to1 (c.expected) < 0.5f ? 0.77f : 0.23f);
        const float interval = p.getNormalisableRange().interval;
        // One thousandth of an interval allows only float error, not a neighbouring grid step.
        EXPECT_NEAR (host.enter (c.id, c.typed), c.expected, interval * 1.0e-3f);
    }
}

TEST (ParametersText, TypedSwitchTexts)
{
    struct Case { juce::String typed; bool on; };
    // Numbers other than zero count as on, including 2 and -1; unknown words and empty text count
    // as off.
    const Case cases[] = {
        { "Yes", true }, { "TRUE", true }, { "2", true }, { "on", true }, { "On", true }, { "-1", true },
        { "maybe", false }, { "0", false }, { "off", false }, { "NO", false }, { "False", false }, { "", false },
    };

    Host host;

    for (const char* id : { "midiFollow", "polarity" })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + " <- \"" + c.typed + "\"");
            // The switch starts in the opposite state, so a parse that does nothing fails.
            host.param (id).setValueNotifyingHost (c.on ? 0.0f : 1.0f);
            EXPECT_EQ (host.enter (id, c.typed), c.on ? 1.0f : 0.0f);
            EXPECT_EQ (host.text (id), c.on ? "On" : "Off");
        }
    }
}

TEST (ParametersText, HostValuesSnapToLegalValues)
{
    // A host may send any normalised value (automation curves, knobs); the
    // plug-in only ever holds values on each parameter's grid.
    struct Case { const char* id; float unsnapped; float expected; };
    // A host value goes to the nearest grid step: 45.6 becomes 46 and 45.4 becomes 45, while a
    // switch turns on from 0.5.
    const Case cases[] = {
        { "frequency",     45.6f,    46.0f },
        { "frequency",     45.4f,    45.0f },
        { "tune",          -3.4f,    -3.0f },
        { "sustain",       180.7f,   181.0f },
        { "level",         0.12346f, 0.1235f },
        { "threshold",     0.8249f,  0.82f },
        { "threshold",     0.8251f,  0.83f },
        { "humanize",      33.333f,  33.33f },
        { "output",        3.456f,   3.46f },
        { "bassReduce",    59.996f,  60.0f },
        { "bassReduce",    0.004f,   0.0f },
        { "bassFrequency", 90.04f,   90.0f },
        { "bassFrequency", 90.06f,   90.1f },
        { "shape",         0.1234f,  0.123f },
        { "drive",         6.04f,    6.0f },
        { "glide",         12.6f,    13.0f },
        { "midiFollow",    0.4f,     0.0f },
        { "midiFollow",    0.5f,     1.0f },
        { "polarity",      0.6f,     1.0f },
    };

    Host host;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " ~ " + juce::String (c.unsnapped, 5));
        auto& p = host.param (c.id);
        const auto& range = p.getNormalisableRange();
        // The range's own mapping does not snap: this is a host's raw position.
        p.setValueNotifyingHost (range.convertTo0to1 (c.unsnapped));
        EXPECT_NEAR (host.raw (c.id), c.expected, range.interval * 1.0e-3f);
    }
}

TEST (ParametersText, TextsSurviveARoundTripAcrossTheRange)
{
    // Whatever a host shows, typing it back must land on the same value.
    Host host;

    // The check runs over every registered ID at seven positions, including both ends.
    for (const char* id : dravone::parameters::ids)
    {
        for (float position : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f })
        {
            SCOPED_TRACE (juce::String (id) + " at " + juce::String (position));
            auto& p = host.param (id);
            const auto shown = p.getText (position, 1024);
            // Texts are compared, not values, since a text may stand for a small span of values.
            EXPECT_EQ (p.getText (p.getValueForText (shown), 1024), shown);
        }
    }
}

TEST (ParametersText, HostMaximumLengthCutsOnlyDefaultFloatTexts)
{
    struct Case { const char* id; float value; juce::String text; };
    // A cap of 3 characters cuts the plain float texts: "0.1000" becomes "0.1", "-12.00" becomes
    // "-12", and glide's "1000" becomes "100".
    const Case cases[] = {
        { "level",         0.1f,    "0.1" },
        { "dry",           1.0f,    "1.0" },
        { "threshold",     0.82f,   "0.8" },
        { "humanize",      55.0f,   "55." },
        { "output",        -12.0f,  "-12" },
        { "bassFrequency", 90.0f,   "90." },
        { "shape",         0.15f,   "0.1" },
        { "glide",         1000.0f, "100" },
        // Int, switch and the plug-in's own texts stay whole.
        { "release",       5000.0f, "5000" },
        { "tune",          -100.0f, "-100" },
        { "polarity",      0.0f,    "Off" },
        { "bassReduce",    12.0f,   "-12.0 dB" },
        { "bassReduce",    60.0f,   utf8 (minusInfinityDb) },
        { "drive",         12.0f,   "100 %" },
    };

    Host host;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        host.setRaw (c.id, c.value);
        // Integer, switch and custom dB or percent texts come back whole even past the cap, as
        // "5000" and "-12.0 dB" show.
        EXPECT_EQ (host.text (c.id, 3), c.text);
    }
}
