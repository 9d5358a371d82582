#include "editor/RasterComponent.h"

#include <cmath>
#include <limits>

namespace
{
    // Control kinds: the index of each knob in RasterComponent::controls.
    enum ControlKind
    {
        fineKind = 0,
        humanizeKind = 1,
        thresholdKind = 2,
        sustainKind = 3,
        releaseKind = 4,
        originalKind = 5,
        amountKind = 6,
        frequencyKind = 7,
        subKind = 8,
        outputKind = 9,
        shapeKind = 10,
        saturateKind = 11,
        glideKind = 12
    };

    // UTF-8 bytes of U+221E INFINITY and U+2212 MINUS SIGN.
    const char* const infinitySign = "\xe2\x88\x9e";
    const char* const minusSign = "\xe2\x88\x92";

    bool isGainKind (int kind)
    {
        return kind == thresholdKind || kind == originalKind || kind == subKind;
    }

    bool isTimeKind (int kind)
    {
        return kind == sustainKind || kind == releaseKind;
    }

    juce::String minusInfinityDecibels()
    {
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e dB"));
    }

    // Standard stream notation: up to six significant digits, no trailing zeros.
    juce::String general (double value)
    {
        return juce::String (value, 0);
    }

    // JUCE reads "nan" as NaN, and "inf", "-inf" or an exponent beyond the
    // range of a double as infinities. Where a rule would pass a NaN on, it
    // counts as no number at all, like any other text without one, and so
    // reads as 0. Infinities are kept here: they mean "as far as it goes" and
    // decide the end of the range.
    double withoutNaN (double number)
    {
        return std::isnan (number) ? 0.0 : number;
    }

    double readNumber (const juce::String& text)
    {
        return withoutNaN (text.getDoubleValue());
    }

    // The knob limits what it gets to its range, but every comparison with a
    // NaN fails, so a NaN would slip through into the parameter. What we hand
    // back is therefore always finite: an infinity becomes the largest number
    // of its sign, which the knob then pulls to the matching end of its range.
    double finiteValue (double value)
    {
        if (std::isnan (value))
            return 0.0;

        if (std::isinf (value))
            return value > 0.0 ? std::numeric_limits<double>::max()
                               : std::numeric_limits<double>::lowest();

        return value;
    }
}

juce::String RasterComponent::textFromValueForControl (int kind, double value)
{
    // Keeps float dust around zero from showing as "-0" or "1e-05".
    const auto w = std::abs (value) < 0.0001 ? 0.0 : value;

    switch (kind)
    {
        case shapeKind:
            if (value < 0.001)
                return "Sine";
            return juce::String (value * 100.0, 1) + "% Saw";

        case saturateKind:
            return juce::String (juce::roundToInt (value * 100.0 / 12.0)) + " %";

        case thresholdKind:
        case originalKind:
        case subKind:
            if (value <= 0.0)
                return minusInfinityDecibels();
            return juce::String (juce::jmax (-100.0, 20.0 * std::log10 (value)), 1) + " dB";

        case sustainKind:
        case releaseKind:
            if (value >= 1000.0)
                return juce::String (value / 1000.0, 2) + " s";
            return general (w) + " ms";

        case amountKind:
            if (value >= 60.0)
                return minusInfinityDecibels();
            // The knob reads as a cut, so it is shown negated; no cut at all
            // must not show as "-0.0 dB".
            if (value == 0.0)
                return juce::String (0.0, 1) + " dB";
            return juce::String (-value, 1) + " dB";

        case outputKind:    return juce::String (w, 1) + " dB";
        case fineKind:      return general (w) + " cts";
        case humanizeKind:  return general (w) + " %";
        case frequencyKind: return general (w) + " Hz";
        case glideKind:     return general (w) + " ms";
        default:            return general (w);
    }
}

double RasterComponent::valueFromTextForControl (int kind, const juce::String& text)
{
    const juce::CharPointer_UTF8 infinity (infinitySign);

    if (isGainKind (kind) && text.contains (infinity))
        return 0.0;

    if (kind == amountKind && (text.contains (infinity) || text.containsIgnoreCase ("inf")))
        return 60.0;

    if (kind == shapeKind)
        return text.equalsIgnoreCase ("Sine") ? 0.0 : finiteValue (readNumber (text) / 100.0);

    if (kind == saturateKind)
        return juce::jlimit (0.0, 100.0, readNumber (text)) * 12.0 / 100.0;

    // Our own texts write negative decibels with a true minus sign.
    const auto typed = text.replace (juce::CharPointer_UTF8 (minusSign), "-").getDoubleValue();

    // A NaN fails the comparison and so gives silence, as -100 dB and below
    // do; the knob then pulls that to the bottom of its range.
    if (isGainKind (kind))
        return typed > -100.0 ? finiteValue (std::pow (10.0, typed * 0.05)) : 0.0;

    const auto n = withoutNaN (typed);

    if (isTimeKind (kind))
    {
        const auto trimmed = text.trim();
        const auto inSeconds = trimmed.endsWithIgnoreCase ("s") && ! trimmed.endsWithIgnoreCase ("ms");
        return finiteValue (inSeconds ? n * 1000.0 : n);
    }

    // A reduction typed as a negative level means the same cut.
    if (kind == amountKind)
        return finiteValue (std::abs (n));

    return finiteValue (n);
}

juce::String RasterComponent::noteNameFromValue (double value)
{
    static const char* const noteNames[] = { "D#1", "E1", "F1", "F#1", "G1", "G#1",
                                             "A1", "A#1", "B1", "C2", "C#2", "D2" };

    const auto index = juce::jlimit (0, 11, juce::roundToInt (value) - 39);
    return noteNames[index];
}

// Equal knob travel gives equal ratios of time, so the short times that
// matter most for a kick get most of the travel.
double RasterComponent::logFrom0To1 (double rangeStart, double rangeEnd, double proportion)
{
    return rangeStart * std::pow (rangeEnd / rangeStart, proportion);
}

double RasterComponent::logTo0To1 (double rangeStart, double rangeEnd, double value)
{
    return std::log (value / rangeStart) / std::log (rangeEnd / rangeStart);
}

double RasterComponent::snapToWholeValue (double rangeStart, double rangeEnd, double value)
{
    const auto rounded = std::round (value);

    // Written so that a NaN, which fails every comparison, lands on the start
    // instead of passing through into the parameter.
    if (! (rounded >= rangeStart))
        return rangeStart;

    return rounded > rangeEnd ? rangeEnd : rounded;
}
