#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/PluginState.h"

namespace
{
    constexpr double infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* text;
        double expected;
        // Whether JUCE's own reader, as built for Linux, gives the same number.
        bool asJuceReadsIt;
    };

    // Texts that a saved state may hold, by JUCE's writer, by hand or by
    // accident, with the number each stands for, correctly rounded.
    const Case cases[] = {
        // As JUCE writes them.
        { "0.8199999928474426", 0.8199999928474426, true },
        { "0.09999999403953552", 0.09999999403953552, true },
        { "90.0", 90.0, true },
        { "-12.0", -12.0, true },
        // Decimals that a reader rounding in steps gets one step wrong.
        { "1.118", 1.118, true },
        { "0.1", 0.1, true },
        { "0.3", 0.3, true },
        { "2.675", 2.675, true },
        { "0.30000000000000004", 0.30000000000000004, true },
        { "123456.789e-3", 123.456789, true },
        { "1e-7", 1e-7, true },
        { "9007199254740993", 9007199254740992.0, true }, // halfway, to even
        { "1.7976931348623157e308", DBL_MAX, true },
        { "2.2250738585072014e-308", DBL_MIN, true },
        // What surrounds the number.
        { "  0.5", 0.5, true },
        { "\t\n\r 0.5", 0.5, true },
        { "0.5abc", 0.5, true },
        { "1,5", 1.0, true },
        { "0x10", 0.0, true },
        { "1e", 1.0, true },
        { "1e+", 1.0, true },
        { "2E-3x", 0.002, true },
        { "007", 7.0, true },
        { "5.", 5.0, true },
        { ".5", 0.5, true },
        { "-.5", -0.5, true },
        { "+1.5", 1.5, true },
        // Whitespace is ASCII's, as in the C locale: an em space is none.
        { "\xe2\x80\x83" "0.5", 0.0, true },
        // No number.
        { "", 0.0, true },
        { "abc", 0.0, true },
        { ".", 0.0, true },
        { "-", 0.0, true },
        { "+-1", 0.0, true },
        { "--1", 0.0, true },
        { "-0", -0.0, true },
        { "in", 0.0, true },
        { "na", 0.0, true },
        // Infinities and beyond the range of a double.
        { "inf", infinity, true },
        { "-Infinity", -infinity, true },
        { "INFx", infinity, true },
        { "1e400", infinity, true },
        { "-1e400", -infinity, true },
        { "1e-400", 0.0, true },
        { "-1e-400", -0.0, true },
        // JUCE's reader overflows its exponent here.
        { "1e99999999999999999999", infinity, false },
        { "1e-99999999999999999999", 0.0, false },
        { "0.000001e99999999999999999999", infinity, false },
        { "100000000000000000000000000000e-99999999999999999999", 0.0, false },
        // NaN reads as 0: no range limit would catch it.
        { "nan", 0.0, false },
        { "-NaN", 0.0, false },
        { "nan(123)", 0.0, false },
        // JUCE's reader drops digits beyond the 18th instead of rounding, and
        // counts zeros after the point among them.
        { "1.000000000000000111022302462515654042363166809082031251", 1.0000000000000002, false },
        { "0.0000000000000000001e19", 1.0, false },
        { "1e-310", 1e-310, false },
    };
}

TEST (PluginStateNumbers, StoredTextsReadAsCorrectlyRoundedNumbers)
{
    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        const double number = dravone::state::readStoredNumber (text);

        EXPECT_EQ (number, c.expected) << '"' << c.text << '"';
        EXPECT_EQ (std::signbit (number), std::signbit (c.expected)) << '"' << c.text << '"';

       #if ! JUCE_MINGW
        // Linux builds have always read the values this way; MinGW's build of
        // JUCE rounds in steps of its own, which is why the restore doesn't
        // leave the reading to JUCE.
        if (c.asJuceReadsIt)
            EXPECT_EQ (text.getDoubleValue(), c.expected) << '"' << c.text << '"';
       #endif
    }
}
