// The processor's fixed answers and its buses, as a host asks for them.

#include <gtest/gtest.h>

#include "engine/DravoneAudioProcessor.h"

TEST (ProcessorBasics, FixedAnswers)
{
    // The tail length is compared exactly with EXPECT_DOUBLE_EQ, and the parameter count is pinned
    // at 16, so changing the tail value or adding or removing a parameter must be matched here.
    DravoneAudioProcessor p;
    EXPECT_EQ (p.getName(), "Dravone");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 8.041);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // With a single program, an empty name comes back for index 0 and also for 7, which lies
    // outside the program range, rather than an error.
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getProgramName (7), "");
    EXPECT_EQ (p.getParameters().size(), 16);
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

TEST (ProcessorBasics, ProgramCallsChangeNothing)
{
    DravoneAudioProcessor p;

    // Indices -1 and 5 fall outside the one program. The processor must take these calls without
    // leaving program 0 and without storing the rename. SCOPED_TRACE labels any failure with the
    // index that caused it.
    for (int index : { -1, 0, 1, 5 })
    {
        SCOPED_TRACE (index);
        p.setCurrentProgram (index);
        p.changeProgramName (index, "Renamed");
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.getNumPrograms(), 1);
        EXPECT_EQ (p.getProgramName (index), "");
        EXPECT_EQ (p.getProgramName (0), "");
    }
}

// releaseResources must neither free nor resize subBuffer. The read pointer taken before the call
// is compared with the one after it, so any reallocation fails the test even when the size is
// still 256.
TEST (ProcessorBasics, ReleaseResourcesKeepsThePreparedState)
{
    DravoneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const float* storage = p.subBuffer.getReadPointer (0);
    p.releaseResources();
    EXPECT_EQ (p.subBuffer.getNumSamples(), 256);
    EXPECT_EQ (p.subBuffer.getReadPointer (0), storage);
}

TEST (ProcessorBuses, OneStereoInputAndOutputByDefault)
{
    DravoneAudioProcessor p;

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);

    // These pointers are dereferenced without null checks. That relies on the ASSERT_EQ lines
    // above ending the test when either bus is missing.
    const auto* in = p.getBus (true, 0);
    const auto* out = p.getBus (false, 0);
    EXPECT_EQ (in->getName(), "Input");
    EXPECT_EQ (out->getName(), "Output");
    EXPECT_EQ (in->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (out->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (in->isEnabled());
    EXPECT_TRUE (out->isEnabled());
    EXPECT_TRUE (in->isEnabledByDefault());
    EXPECT_TRUE (out->isEnabledByDefault());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorBuses, OnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    // A layout is accepted only when the input and output sets are equal and mono or stereo.
    // Disabled, 5.1, LCR and three-channel discrete sets are refused, even when both sides match.
    struct Case { const char* what; Set in; Set out; bool supported; };
    const Case cases[] = {
        { "mono to mono",       Set::mono(),            Set::mono(),            true },
        { "stereo to stereo",   Set::stereo(),          Set::stereo(),          true },
        { "mono to stereo",     Set::mono(),            Set::stereo(),          false },
        { "stereo to mono",     Set::stereo(),          Set::mono(),            false },
        { "disabled input",     Set::disabled(),        Set::stereo(),          false },
        { "disabled input, mono out", Set::disabled(),  Set::mono(),            false },
        { "disabled output",    Set::stereo(),          Set::disabled(),        false },
        { "5.1 to 5.1",         Set::create5point1(),   Set::create5point1(),   false },
        { "LCR to LCR",         Set::createLCR(),       Set::createLCR(),       false },
        { "3 discrete",         Set::discreteChannels (3), Set::discreteChannels (3), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor for each case keeps a layout that an earlier case accepted from
        // carrying over into the next case's channel counts.
        DravoneAudioProcessor p;

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);

        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported);
        // Through the host's own call the refusal must leave the current layout alone.
        EXPECT_EQ (p.setBusesLayout (layout), c.supported);
        // On refusal, both counts stay at the stereo default of 2. On acceptance, they follow the
        // set size, so mono to mono gives 1 and 1.
        EXPECT_EQ (p.getTotalNumOutputChannels(), c.supported ? c.out.size() : 2);
        EXPECT_EQ (p.getTotalNumInputChannels(), c.supported ? c.in.size() : 2);
    }
}
