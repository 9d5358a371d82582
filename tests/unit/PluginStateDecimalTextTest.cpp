#include <gtest/gtest.h>

#include <string>

#include "engine/DravoneAudioProcessor.h"

// A saved state keeps each value as decimal text, and a state written by hand
// or by another program may hold short texts such as "1.118". JUCE's own
// number reader in MinGW builds reads some of these one step off (1.118 as
// 1.1179999999999999), so the Windows build could restore a project slightly
// differently from the Linux build. Every build must give exactly the values
// below, which are the Linux build's: the raw values, and the texts that the
// next save writes. Most of the texts are ones that JUCE's MinGW reader
// misreads.

namespace
{
    struct Case
    {
        const char* id;
        const char* stored;
        float raw;          // the parameter's raw value after the restore
        const char* saved;  // the "value" text of the next save
    };

    const Case cases[] = {
        { "dry",           "1.118",   0x1.1e354p+0f,  "1.118" },
        { "output",        "3.905",   0x1.f47aep+1f,  "3.909999847412109" },
        { "humanize",      "12.6315", 0x1.9428f6p+3f, "12.63000011444092" },
        { "bassFrequency", "41.7927", 0x1.4e6666p+5f, "41.79999923706055" },
        { "glide",         "52.7058", 0x1.a8p+5f,     "53.0" },
        { "drive",         "6.63348", 0x1.a66666p+2f, "6.599999904632568" },
        { "bassReduce",    "12.4173", 0x1.8d70a4p+3f, "12.42000007629395" },
        { "level",         "0.1582",  0x1.43fe5cp-3f, "0.1582" },
        { "threshold",     "0.3905",  0x1.8f5c28p-2f, "0.3899999856948853" },
    };
}

TEST (PluginState, DecimalTextsRestoreToTheSameValuesOnEveryPlatform)
{
    juce::XmlElement stored ("dravone");

    for (const auto& c : cases)
    {
        auto* param = stored.createNewChildElement ("PARAM");
        param->setAttribute ("id", c.id);
        param->setAttribute ("value", c.stored);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (stored, block);

    DravoneAudioProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());

    juce::MemoryBlock resaved;
    processor.getStateInformation (resaved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (resaved.getData(), (int) resaved.getSize());
    ASSERT_NE (xml, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + c.stored);
        EXPECT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.raw);

        const auto* saved = xml->getChildByAttribute ("id", c.id);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("value"), c.saved);
    }
}
