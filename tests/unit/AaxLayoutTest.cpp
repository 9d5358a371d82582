#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "engine/DravoneAudioProcessor.h"
#include "engine/PluginIdentity.h"

// JUCE's AAX client describes one component per pair of main input and output
// stem formats that the processor accepts. The formats it tries, in its order,
// as channel sets: the table of JUCE 7.0.5's AAX wrapper (aaxFormats, turned
// into channel sets the way channelSetFromStemFormat does).

namespace
{
    struct StemFormat
    {
        const char* name;
        juce::AudioChannelSet set;
    };

    std::vector<StemFormat> aaxStemFormats()
    {
        using Set = juce::AudioChannelSet;
        return { { "Mono", Set::mono() },
                 { "Stereo", Set::stereo() },
                 { "LCR", Set::createLCR() },
                 { "LCRS", Set::createLCRS() },
                 { "Quad", Set::quadraphonic() },
                 { "5.0", Set::create5point0() },
                 { "5.1", Set::create5point1() },
                 { "6.0", Set::create6point0() },
                 { "6.1", Set::create6point1() },
                 { "7.0 SDDS", Set::create7point0SDDS() },
                 { "7.1 SDDS", Set::create7point1SDDS() },
                 { "7.0 DTS", Set::create7point0() },
                 { "7.1 DTS", Set::create7point1() },
                 { "7.0.2", Set::create7point0point2() },
                 { "7.1.2", Set::create7point1point2() },
                 { "Ambisonics 1st order", Set::ambisonic (1) },
                 { "Ambisonics 2nd order", Set::ambisonic (2) },
                 { "Ambisonics 3rd order", Set::ambisonic (3) } };
    }
}

#define DRAVONE_STRINGIFY_INNER(x) #x
#define DRAVONE_STRINGIFY(x) DRAVONE_STRINGIFY_INNER (x)

TEST (AaxLayout, OnlyMonoToMonoAndStereoToStereoAreDescribed)
{
    DravoneAudioProcessor processor;
    const auto formats = aaxStemFormats();
    ASSERT_EQ (formats.size(), 18u);

    std::set<std::pair<std::string, std::string>> accepted;

    for (const auto& in : formats)
    {
        for (const auto& out : formats)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in.set);
            layout.outputBuses.add (out.set);

            const bool supported = processor.isBusesLayoutSupported (layout);

            // The framework's own check, which the AAX client goes through,
            // agrees with the processor's answer.
            EXPECT_EQ (processor.checkBusesLayoutSupported (layout), supported) << in.name << " -> " << out.name;

            if (supported)
                accepted.emplace (in.name, out.name);
        }
    }

    const std::set<std::pair<std::string, std::string>> expected { { "Mono", "Mono" }, { "Stereo", "Stereo" } };
    EXPECT_EQ (accepted, expected);
}

TEST (AaxLayout, TheTwoComponentsGetDistinctPluginIds)
{
    DravoneAudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const std::set<juce::int32> ids { processor.getAAXPluginIDForMainBusConfig (mono, mono, false),
                                      processor.getAAXPluginIDForMainBusConfig (stereo, stereo, false),
                                      processor.getAAXPluginIDForMainBusConfig (mono, mono, true),
                                      processor.getAAXPluginIDForMainBusConfig (stereo, stereo, true) };
    EXPECT_EQ (ids.size(), 4u);
}

TEST (AaxLayout, Identity)
{
    EXPECT_STREQ (DRAVONE_STRINGIFY (JucePlugin_AAXIdentifier), "com.Velmorant.Dravone");
    EXPECT_STREQ (DRAVONE_STRINGIFY (JucePlugin_AAXIdentifier), dravone::identity::aaxIdentifier);
    EXPECT_EQ (JucePlugin_AAXManufacturerCode, dravone::identity::fourCharCode ("Vlmt"));
    EXPECT_EQ (JucePlugin_AAXProductId, dravone::identity::fourCharCode ("Vdrv"));

    // No category: the value handed to the AAX description is 0.
    EXPECT_EQ (JucePlugin_AAXCategory, 0);
}
