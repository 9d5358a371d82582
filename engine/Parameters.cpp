/*
 * Builds the host parameter layout and the display texts for Bass Reduction and Saturate. Bass
 * Reduction is stored as a positive reduction in dB and shown as a negative level, with 60 and
 * above shown as minus infinity. Saturate is stored as 0 to 12 and shown as a percentage. Each
 * string function is paired with a parser that reverses it, so a typed value lands back in the
 * stored units.
 */
#include "engine/Parameters.h"

#include <cmath>

#include "engine/DravoneAudioProcessor.h"

namespace
{
    // "−∞ dB": U+2212 MINUS SIGN, U+221E INFINITY.
    const char* const minusInfinityDb = "\xe2\x88\x92\xe2\x88\x9e dB";

    juce::String minusInfinityText()
    {
        return juce::String (juce::CharPointer_UTF8 (minusInfinityDb));
    }
}

juce::String DravoneAudioProcessor::bassReduceStringFromValue (float value, int)
{
    // 60 is the top of the range, where the filter becomes a true high-pass.
    if (value >= 60.0f)
        return minusInfinityText();

    // A reduction of exactly zero must read "0.0 dB", never "-0.0 dB".
    const float shown = value == 0.0f ? 0.0f : -value;
    // For example, a reduction of 12.5 shows as "-12.5 dB".
    return juce::String (shown, 1) + " dB";
}

float DravoneAudioProcessor::bassReduceValueFromString (const juce::String& text)
{
    // Infinity texts, in either form checked, mean the full 60 dB reduction.
    if (text.contains (juce::CharPointer_UTF8 ("\xe2\x88\x9e")) || text.containsIgnoreCase ("inf"))
        return 60.0f;

    const auto plain = text.replace (juce::CharPointer_UTF8 ("\xe2\x88\x92"), "-");
    // abs makes the sign optional, so "12", "-12 dB" and the shown form all read as a reduction of
    // 12.
    return std::abs (plain.getFloatValue());
}

juce::String DravoneAudioProcessor::driveStringFromValue (float value, int)
{
    // For example, 6 gives 50 %, and 3.1 gives 25.83, shown as "26 %".
    const float percent = value * 100.0f / 12.0f;
    return juce::String (juce::roundToInt (percent)) + " %";
}

float DravoneAudioProcessor::driveValueFromString (const juce::String& text)
{
    // Typed percentages are clamped first, so "150" gives 100 % and a stored 12.
    const float percent = juce::jlimit (0.0f, 100.0f, text.getFloatValue());
    return percent * 12.0f / 100.0f;
}

namespace dravone::parameters
{
    // Parameters are added in the same order as ids in Parameters.h. The ParameterID version is 1
    // for the first set and 2 for the later ones, which restore also fills in for older states.
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        using Float = juce::AudioParameterFloat;
        using Int = juce::AudioParameterInt;
        using Bool = juce::AudioParameterBool;
        using Range = juce::NormalisableRange<float>;
        using Attributes = juce::AudioParameterFloatAttributes;

        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        layout.add (std::make_unique<Int> (juce::ParameterID { "frequency", 1 }, "Frequency", 39, 50, 45));
        // A skew of 0.4, below 1, gives the low end of the range more of the control's travel.
        layout.add (std::make_unique<Float> (juce::ParameterID { "level", 1 }, "Level",
                                             Range (0.0f, 1.0f, 0.0001f, 0.4f), 0.1f));
        layout.add (std::make_unique<Float> (juce::ParameterID { "dry", 1 }, "Original",
                                             Range (0.0f, 2.0f, 0.0001f, 0.4f), 1.0f, Attributes()));
        layout.add (std::make_unique<Float> (juce::ParameterID { "threshold", 1 }, "Threshold",
                                             Range (0.01f, 1.0f, 0.01f, 0.4f), 0.82f, Attributes()));
        layout.add (std::make_unique<Int> (juce::ParameterID { "sustain", 1 }, "Sustain", 50, 3000, 180));
        layout.add (std::make_unique<Int> (juce::ParameterID { "release", 1 }, "Release", 20, 5000, 150));
        layout.add (std::make_unique<Int> (juce::ParameterID { "tune", 1 }, "Tune", -100, 100, 0));
        layout.add (std::make_unique<Float> (juce::ParameterID { "humanize", 1 }, "Humanize", 0.0f, 100.0f, 0.0f));
        layout.add (std::make_unique<Bool> (juce::ParameterID { "midiFollow", 2 }, "MIDI Follow", false));
        layout.add (std::make_unique<Bool> (juce::ParameterID { "polarity", 1 }, "Polarity", false));
        layout.add (std::make_unique<Float> (juce::ParameterID { "output", 1 }, "Output", -24.0f, 24.0f, 0.0f));
        layout.add (std::make_unique<Float> (juce::ParameterID { "bassReduce", 2 }, "Bass Reduction",
                                             Range (0.0f, 60.0f, 0.01f, 1.0f), 0.0f,
                                             Attributes()
                                                 .withStringFromValueFunction (&DravoneAudioProcessor::bassReduceStringFromValue)
                                                 .withValueFromStringFunction (&DravoneAudioProcessor::bassReduceValueFromString)));
        // A skew of 0.5 spreads 30 to 250 Hz so that the lower corners take more travel; the
        // filter clamps whatever it receives.
        layout.add (std::make_unique<Float> (juce::ParameterID { "bassFrequency", 2 }, "Bass Frequency",
                                             Range (30.0f, 250.0f, 0.1f, 0.5f), 90.0f, Attributes()));
        layout.add (std::make_unique<Float> (juce::ParameterID { "shape", 2 }, "Shape",
                                             Range (0.0f, 0.2f, 0.001f, 1.0f), 0.0f));
        layout.add (std::make_unique<Float> (juce::ParameterID { "drive", 2 }, "Saturate",
                                             Range (0.0f, 12.0f, 0.1f, 1.0f), 0.0f,
                                             Attributes()
                                                 .withStringFromValueFunction (&DravoneAudioProcessor::driveStringFromValue)
                                                 .withValueFromStringFunction (&DravoneAudioProcessor::driveValueFromString)));
        layout.add (std::make_unique<Float> (juce::ParameterID { "glide", 2 }, "Glide",
                                             Range (0.0f, 1000.0f, 1.0f, 0.4f), 0.0f,
                                             Attributes().withLabel ("ms")));

        return layout;
    }
}
