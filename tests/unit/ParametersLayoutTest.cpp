// What a host sees of the sixteen parameters before anyone touches them:
// order, IDs, version hints, names, classes, ranges, defaults, attributes and
// step counts. Everything goes through a real processor, the way a host gets it.

#include <gtest/gtest.h>

#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

namespace
{
    enum class Kind { Int, Float, Bool };

    struct Expected
    {
        const char* id;
        int versionHint;
        const char* name;
        Kind kind;
        float start, end, interval, skew;
        float defaultValue;
        const char* label;
    };

    // The host-visible order; index i is the processor's parameter i.
    const Expected layout[] = {
        { "frequency",     1, "Frequency",      Kind::Int,    39.0f,   50.0f, 1.0f,    1.0f, 45.0f,  "" },
        { "level",         1, "Level",          Kind::Float,   0.0f,    1.0f, 0.0001f, 0.4f, 0.1f,   "" },
        { "dry",           1, "Original",       Kind::Float,   0.0f,    2.0f, 0.0001f, 0.4f, 1.0f,   "" },
        { "threshold",     1, "Threshold",      Kind::Float,   0.01f,   1.0f, 0.01f,   0.4f, 0.82f,  "" },
        { "sustain",       1, "Sustain",        Kind::Int,    50.0f, 3000.0f, 1.0f,    1.0f, 180.0f, "" },
        { "release",       1, "Release",        Kind::Int,    20.0f, 5000.0f, 1.0f,    1.0f, 150.0f, "" },
        { "tune",          1, "Tune",           Kind::Int,  -100.0f,  100.0f, 1.0f,    1.0f, 0.0f,   "" },
        { "humanize",      1, "Humanize",       Kind::Float,   0.0f,  100.0f, 0.01f,   1.0f, 0.0f,   "" },
        { "midiFollow",    2, "MIDI Follow",    Kind::Bool,    0.0f,    1.0f, 1.0f,    1.0f, 0.0f,   "" },
        { "polarity",      1, "Polarity",       Kind::Bool,    0.0f,    1.0f, 1.0f,    1.0f, 0.0f,   "" },
        { "output",        1, "Output",         Kind::Float, -24.0f,   24.0f, 0.01f,   1.0f, 0.0f,   "" },
        { "bassReduce",    2, "Bass Reduction", Kind::Float,   0.0f,   60.0f, 0.01f,   1.0f, 0.0f,   "" },
        { "bassFrequency", 2, "Bass Frequency", Kind::Float,  30.0f,  250.0f, 0.1f,    0.5f, 90.0f,  "" },
        { "shape",         2, "Shape",          Kind::Float,   0.0f,    0.2f, 0.001f,  1.0f, 0.0f,   "" },
        { "drive",         2, "Saturate",       Kind::Float,   0.0f,   12.0f, 0.1f,    1.0f, 0.0f,   "" },
        { "glide",         2, "Glide",          Kind::Float,   0.0f, 1000.0f, 1.0f,    0.4f, 0.0f,   "ms" },
    };

    // JUCE's parameter classes are final in spirit; a wrong class shows up as
    // a wrong cast, which is how a host-side wrapper would see it too.
    bool hasKind (juce::AudioProcessorParameter* p, Kind kind)
    {
        switch (kind)
        {
            case Kind::Int:   return dynamic_cast<juce::AudioParameterInt*> (p) != nullptr;
            case Kind::Float: return dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr;
            case Kind::Bool:  return dynamic_cast<juce::AudioParameterBool*> (p) != nullptr;
        }
        return false;
    }
}

TEST (ParametersLayout, SixteenParametersInHostOrder)
{
    DravoneAudioProcessor processor;
    const auto& params = processor.getParameters();

    ASSERT_EQ (params.size(), (int) std::size (layout));
    ASSERT_EQ (dravone::parameters::count, (int) std::size (layout));
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = layout[i];
        SCOPED_TRACE (e.id);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, e.id);
        EXPECT_STREQ (dravone::parameters::ids[i], e.id);
        EXPECT_EQ (withId->getVersionHint(), e.versionHint);
        EXPECT_EQ (params[i]->getParameterIndex(), i);
        EXPECT_EQ (params[i]->getName (1024), e.name);
        EXPECT_TRUE (hasKind (params[i], e.kind));

        // The tree finds the same object by ID.
        EXPECT_EQ (processor.parameters.getParameter (e.id), params[i]);
    }
}

TEST (ParametersLayout, RangesDefaultsAndAttributes)
{
    DravoneAudioProcessor processor;

    for (const auto& e : layout)
    {
        SCOPED_TRACE (e.id);
        auto* p = processor.parameters.getParameter (e.id);
        ASSERT_NE (p, nullptr);

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, e.start);
        EXPECT_EQ (range.end, e.end);
        EXPECT_EQ (range.interval, e.interval);
        EXPECT_EQ (range.skew, e.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // A fresh instance sits at its default, both as the host's normalised
        // default and as the raw value the audio thread reads. Both are the
        // default snapped to the grid, which may be the float next to it.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (dravone::parameters::read (processor.parameters, e.id), e.defaultValue);
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue());

        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());

        switch (e.kind)
        {
            case Kind::Int:
                EXPECT_EQ (p->getNumSteps(), (int) (e.end - e.start) + 1);
                EXPECT_FALSE (p->isBoolean());
                break;
            case Kind::Bool:
                EXPECT_EQ (p->getNumSteps(), 2);
                EXPECT_TRUE (p->isDiscrete());
                EXPECT_TRUE (p->isBoolean());
                break;
            case Kind::Float:
                EXPECT_EQ (p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
                EXPECT_FALSE (p->isDiscrete());
                EXPECT_FALSE (p->isBoolean());
                break;
        }
    }
}

TEST (ParametersLayout, ReadSeesEveryHostChange)
{
    // The audio thread's lock-free read must follow a host write for every ID.
    DravoneAudioProcessor processor;

    for (const auto& e : layout)
    {
        SCOPED_TRACE (e.id);
        auto* p = processor.parameters.getParameter (e.id);
        p->setValueNotifyingHost (1.0f);
        EXPECT_FLOAT_EQ (dravone::parameters::read (processor.parameters, e.id), e.end);
        p->setValueNotifyingHost (0.0f);
        EXPECT_FLOAT_EQ (dravone::parameters::read (processor.parameters, e.id), e.start);
    }
}
