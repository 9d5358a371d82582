#include <gtest/gtest.h>

#include <cmath>

#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

#ifndef DRAVONE_STATE_CORPUS_DIR
 #error "DRAVONE_STATE_CORPUS_DIR must name the state seed corpus folder"
#endif

// Replays the fuzzer's seed corpus (well-formed, older, odd and broken state
// blocks) through setStateInformation: whatever a block holds, every
// parameter must end up finite and inside its range, and the state saved
// afterwards must carry the same values into another instance.
TEST (PluginStateCorpus, EverySeedRestoresToASaneState)
{
    const juce::File folder (DRAVONE_STATE_CORPUS_DIR);
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << "no seeds in " << folder.getFullPathName();

    DravoneAudioProcessor longLived;

    for (const auto& file : files)
    {
        juce::MemoryBlock seed;
        ASSERT_TRUE (file.loadFileAsData (seed)) << file.getFileName();

        DravoneAudioProcessor p;
        p.setStateInformation (seed.getData(), (int) seed.getSize());
        longLived.setStateInformation (seed.getData(), (int) seed.getSize());

        for (const auto* id : dravone::parameters::ids)
        {
            const float value = p.parameters.getRawParameterValue (id)->load();
            const auto range = p.parameters.getParameterRange (id);
            EXPECT_TRUE (std::isfinite (value)) << file.getFileName() << " " << id;
            EXPECT_GE (value, range.start) << file.getFileName() << " " << id;
            EXPECT_LE (value, range.end) << file.getFileName() << " " << id;
        }

        juce::MemoryBlock saved;
        p.getStateInformation (saved);

        DravoneAudioProcessor copy;
        copy.setStateInformation (saved.getData(), (int) saved.getSize());

        for (const auto* id : dravone::parameters::ids)
            EXPECT_EQ (copy.parameters.getRawParameterValue (id)->load(), p.parameters.getRawParameterValue (id)->load())
                << file.getFileName() << " " << id;
    }
}
