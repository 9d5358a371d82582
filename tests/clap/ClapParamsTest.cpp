/*
 * Tests the plug-in's CLAP parameter interface against a DravoneAudioProcessor constructed
 * directly in the test, whose parameters serve as the reference. Parameters are addressed by
 * javaStyleHash of their string id, and every value crosses the interface normalised to 0..1. The
 * tests cover the info table and defaults, text conversion in both directions, refusal of unknown
 * ids and handling of small buffers, and flush, which applies host events without sending them
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ClapTestHost.h"
#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

using namespace clapTest;

namespace
{
    // Ids that must carry the stepped flag in addition to automatable; every other parameter must
    // be automatable only.
    const std::set<std::string> boolParameters { "midiFollow", "polarity" };

    // Returns -1 if the call fails, a value outside 0..1 that no expected value can match; the id
    // is streamed into the failure message.
    double getValue (const Instance& instance, const std::string& id)
    {
        double value = -1.0;
        EXPECT_TRUE (instance.params().get_value (instance.plugin, javaStyleHash (id), &value)) << id;
        return value;
    }
}

TEST (ClapParams, PublishesTheSixteenParametersNormalised)
{
    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto& params = instance.params();

    DravoneAudioProcessor direct;
    // The directly built processor's parameters are only read for reference values and are never
    // processed.
    ASSERT_EQ (params.count (instance.plugin), (std::uint32_t) dravone::parameters::count);

    // Index i of the CLAP table must match the i-th id of the id list, so the order is checked
    // along with the content.
    for (int i = 0; i < dravone::parameters::count; ++i)
    {
        const std::string id = dravone::parameters::ids[i];
        SCOPED_TRACE (id);
        auto* expected = direct.parameters.getParameter (id);
        ASSERT_NE (expected, nullptr);

        clap_param_info info {};
        ASSERT_TRUE (params.get_info (instance.plugin, (std::uint32_t) i, &info));

        EXPECT_EQ (info.id, javaStyleHash (id));
        EXPECT_EQ (std::string (info.name), expected->getName (256).toStdString());
        EXPECT_STREQ (info.module, "");
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, 1.0);
        // Both sides come from the same float default, so exact equality is expected.
        EXPECT_EQ (info.default_value, (double) expected->getDefaultValue());
        // For example "midiFollow" must have automatable and stepped, "output" automatable alone.
        EXPECT_EQ (info.flags, paramIsAutomatable | (boolParameters.count (id) != 0 ? paramIsStepped : 0u));
        EXPECT_EQ (getValue (instance, id), (double) expected->getDefaultValue());
    }

    clap_param_info info {};
    // The index equal to count is one past the last parameter.
    EXPECT_FALSE (params.get_info (instance.plugin, (std::uint32_t) dravone::parameters::count, &info));

    double value = 0.0;
    // An arbitrary id that matches no parameter's hash.
    EXPECT_FALSE (params.get_value (instance.plugin, 12345u, &value));
}

TEST (ClapParams, TextsAreTheParametersOwnBothWays)
{
    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto& params = instance.params();
    DravoneAudioProcessor direct;

    for (const auto* idText : dravone::parameters::ids)
    {
        const std::string id = idText;
        auto* expected = direct.parameters.getParameter (id);

        // The sample points include both ends of the normalised range.
        for (double normalised : { 0.0, 0.1, 0.25, 0.5, 0.75, 0.999, 1.0 })
        {
            SCOPED_TRACE (id + " at " + std::to_string (normalised));
            char text[256];
            ASSERT_TRUE (params.value_to_text (instance.plugin, javaStyleHash (id), normalised, text, sizeof (text)));
            // getText is given 255 characters, one less than the buffer, which leaves room for the
            // terminator.
            EXPECT_EQ (juce::String::fromUTF8 (text), expected->getText ((float) normalised, 255));

            double back = -1.0;
            ASSERT_TRUE (params.text_to_value (instance.plugin, javaStyleHash (id), text, &back));
            // The read-back value is compared with the processor's own parse of the same text, not
            // with the input value, since the text can be rounded.
            EXPECT_EQ (back, (double) expected->getValueForText (juce::String::fromUTF8 (text)));
        }
    }

    // Full bass reduction reads "−∞ dB" (U+2212, U+221E), in UTF-8, and reads back.
    char text[64];
    ASSERT_TRUE (params.value_to_text (instance.plugin, javaStyleHash ("bassReduce"), 1.0, text, sizeof (text)));
    EXPECT_STREQ (text, "\xe2\x88\x92\xe2\x88\x9e dB");
    double back = 0.0;
    ASSERT_TRUE (params.text_to_value (instance.plugin, javaStyleHash ("bassReduce"), text, &back));
    EXPECT_EQ (back, 1.0);
}

TEST (ClapParams, TextConversionsRefuseUnknownIdsAndRespectTheBuffer)
{
    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto& params = instance.params();

    char text[16];
    double value = 0.0;
    // Id 1 matches no parameter, so both directions refuse it.
    EXPECT_FALSE (params.value_to_text (instance.plugin, 1u, 0.5, text, sizeof (text)));
    EXPECT_FALSE (params.text_to_value (instance.plugin, 1u, "0.5", &value));
    // A zero-length buffer cannot even hold the terminator, so the call fails.
    EXPECT_FALSE (params.value_to_text (instance.plugin, javaStyleHash ("output"), 0.5, text, 0));

    // A buffer too small for the text: cut, terminated, nothing written past it.
    char small[8];
    std::memset (small, 'x', sizeof (small));
    // Capacity 4 is passed although the array holds 8: at most three bytes of text plus the
    // terminator fit, so strlen must be under 4 and byte 4, the first outside the stated capacity,
    // must still hold the 'x' fill.
    ASSERT_TRUE (params.value_to_text (instance.plugin, javaStyleHash ("bassReduce"), 1.0, small, 4));
    EXPECT_LT (std::strlen (small), 4u);
    EXPECT_EQ (small[4], 'x');
}

TEST (ClapParams, FlushAppliesHostValuesWithoutEchoingThem)
{
    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);

    InputEvents in;
    // All events are at time 0; "dry" at 1.7 must read back as 1.0, "level" at -3.0 as 0.0, and id
    // 42 must change nothing.
    in.parameter (0, javaStyleHash ("output"), 0.625)
        .parameter (0, javaStyleHash ("midiFollow"), 1.0)
        .parameter (0, javaStyleHash ("dry"), 1.7)   // out of range: clamped
        .parameter (0, javaStyleHash ("level"), -3.0)
        .parameter (0, 42u, 0.5);                    // no such parameter: ignored
    // Collects any events the plug-in emits during flush.
    OutputEvents out;
    instance.params().flush (instance.plugin, in.get(), out.get());

    EXPECT_EQ (getValue (instance, "output"), 0.625);
    EXPECT_EQ (getValue (instance, "midiFollow"), 1.0);
    EXPECT_EQ (getValue (instance, "dry"), 1.0);
    EXPECT_EQ (getValue (instance, "level"), 0.0);

    // Changes that came from the host go back neither as events nor as a
    // request to flush.
    EXPECT_TRUE (out.events.empty());
    EXPECT_EQ (host.flushRequests, 0);
}
