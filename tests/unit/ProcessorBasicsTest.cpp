#include <gtest/gtest.h>

#include "engine/DravoneAudioProcessor.h"

TEST (ProcessorBasics, FixedAnswers)
{
    DravoneAudioProcessor p;
    EXPECT_EQ (p.getName(), "Dravone");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 8.041);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getProgramName (7), "");
    EXPECT_EQ (p.getParameters().size(), 16);
}
