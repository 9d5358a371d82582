// The built VST3 bundle as a host sees it: loaded through JUCE's VST3 hosting,
// driven with audio, MIDI and parameter changes through the VST3 interfaces,
// never through the plug-in's own classes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    constexpr int blockSize = 512;
    constexpr double subLevel = 0.1;          // the default "Level"
    constexpr double sustainSeconds = 0.180;  // the default "Sustain"
    constexpr double releaseSeconds = 0.150;  // the default "Release"

    // The sine comes from a 16384-entry table read without interpolation, so
    // it may lag the exact sine by up to one entry (2 pi / 16384 rad); the
    // rest allows for an envelope boundary a sample or two from the ideal one
    // and for the rounding in output - input.
    constexpr double tolerance = 1.0e-4;

    juce::String bundlePath()
    {
        return std::filesystem::weakly_canonical (std::filesystem::path (DRAVONE_VST3_BUNDLE)).string();
    }

    juce::VST3PluginFormat& format()
    {
        static juce::VST3PluginFormat f;
        return f;
    }

    std::unique_ptr<juce::PluginDescription> findDescription()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format().findAllTypesForFile (found, bundlePath());

        if (found.size() != 1)
        {
            ADD_FAILURE() << "expected one plug-in in " << bundlePath() << ", found " << found.size();
            return {};
        }

        return std::make_unique<juce::PluginDescription> (*found[0]);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate)
    {
        const auto description = findDescription();

        if (description == nullptr)
            return {};

        juce::String error;
        auto plugin = format().createInstanceFromDescription (*description, sampleRate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;

        if (plugin != nullptr)
            plugin->prepareToPlay (sampleRate, blockSize);

        return plugin;
    }

    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (1024) == name)
                return p;

        ADD_FAILURE() << "no parameter named " << name;
        return nullptr;
    }

    struct TimedMessage
    {
        int position;
        juce::MidiMessage message;
    };

    // Plays a whole signal through the plug-in in host-sized blocks; MIDI
    // positions are absolute and get cut up with the audio.
    juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                     const std::vector<TimedMessage>& events = {}, bool bypassed = false)
    {
        auto output = input;
        const int length = output.getNumSamples();

        for (int offset = 0; offset < length; offset += blockSize)
        {
            const int len = std::min (blockSize, length - offset);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), offset, len);
            juce::MidiBuffer midi;

            for (const auto& e : events)
                if (e.position >= offset && e.position < offset + len)
                    midi.addEvent (e.message, e.position - offset);

            if (bypassed)
                plugin.processBlockBypassed (block, midi);
            else
                plugin.processBlock (block, midi);
        }

        return output;
    }

    // A quiet tone (never near the threshold) under full-scale 2 ms kicks.
    juce::AudioBuffer<float> kickSignal (double sampleRate, int length, std::initializer_list<int> kicks)
    {
        juce::AudioBuffer<float> buffer (2, length);
        const int kickLength = (int) (sampleRate * 0.002);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, (c == 0 ? 0.3f : 0.2f)
                                            * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));

            for (int k : kicks)
                for (int i = k; i < std::min (length, k + kickLength); ++i)
                    buffer.setSample (c, i, 1.0f);
        }

        return buffer;
    }

    double sine (double hz, int samplesSinceKick, double sampleRate)
    {
        return std::sin (2.0 * juce::MathConstants<double>::pi * hz * samplesSinceKick / sampleRate);
    }

    // Compares the derived sub (output - input, on both channels) with the
    // expected one over [from, to); stops at the first mismatch.
    void expectSub (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int from, int to,
                    const std::function<double (int)>& expected, double tol, const char* what)
    {
        SCOPED_TRACE (what);

        for (int c = 0; c < 2; ++c)
        {
            for (int n = from; n < to; ++n)
            {
                const double sub = (double) output.getSample (c, n) - (double) input.getSample (c, n);
                const double want = expected (n);

                if (tol == 0.0 ? output.getSample (c, n) != input.getSample (c, n) || want != 0.0
                               : std::abs (sub - want) > tol)
                {
                    ADD_FAILURE() << "channel " << c << ", sample " << n << ": sub " << sub << ", expected " << want;
                    return;
                }
            }
        }
    }

    // JUCE's VST3 parameter ID: the Java-style string hash with the top bit cleared.
    std::uint32_t vst3ParameterId (const char* id)
    {
        std::uint32_t h = 0;
        for (const char* p = id; *p != 0; ++p)
            h = 31u * h + (std::uint32_t) (unsigned char) *p;
        return h & 0x7fffffffu;
    }
}

TEST (HostedVst3, IdentityAsTheHostSeesIt)
{
    const auto description = findDescription();
    ASSERT_NE (description, nullptr);

    EXPECT_EQ (description->name, "Dravone");
    EXPECT_EQ (description->manufacturerName, "Velmorant");
    EXPECT_EQ (description->version, "2.0.1");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_EQ (description->category, "Fx");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto plugin = load (48000.0);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Dravone");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 8.041, 1.0e-3);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST (HostedVst3, ParametersInOrderWithDefaultTexts)
{
    struct Expected { const char* id; const char* name; const char* text; const char* label; };
    const Expected expected[] = {
        { "frequency",     "Frequency",      "45",     "" },
        { "level",         "Level",          "0.1000", "" },
        { "dry",           "Original",       "1.0000", "" },
        { "threshold",     "Threshold",      "0.82",   "" },
        { "sustain",       "Sustain",        "180",    "" },
        { "release",       "Release",        "150",    "" },
        { "tune",          "Tune",           "0",      "" },
        { "humanize",      "Humanize",       "0.00",   "" },
        { "midiFollow",    "MIDI Follow",    "Off",    "" },
        { "polarity",      "Polarity",       "Off",    "" },
        { "output",        "Output",         "0.00",   "" },
        { "bassReduce",    "Bass Reduction", "0.0 dB", "" },
        { "bassFrequency", "Bass Frequency", "90.0",   "" },
        { "shape",         "Shape",          "0.000",  "" },
        { "drive",         "Saturate",       "0 %",    "" },
        { "glide",         "Glide",          "0",      "ms" },
    };

    auto plugin = load (48000.0);
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    const int count = (int) std::size (expected);
    ASSERT_GE (params.size(), count + 1);

    for (int i = 0; i < count; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (params[i]->getName (1024), e.name);
        EXPECT_EQ (params[i]->getCurrentValueAsText(), e.text);
        EXPECT_EQ (params[i]->getLabel(), e.label);
        EXPECT_TRUE (params[i]->isAutomatable());

        // Saved automation refers to these IDs: they must never change.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (vst3ParameterId (e.id)));
    }

    // The client's own bypass comes next.
    auto* bypass = params[count];
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (plugin->getBypassParameter(), bypass);
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (bypass)->getParameterID(),
               juce::String (0x62797073u));

    // Nothing follows: no program-change parameter, no MIDI-controller stand-ins.
    EXPECT_EQ (params.size(), count + 1);
}

TEST (HostedVst3, KickGetsTheDefaultSub)
{
    for (double sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto plugin = load (sampleRate);
        ASSERT_NE (plugin, nullptr);

        const int kick = (int) (sampleRate * 0.1) + 37;   // mid-block on purpose
        const int sustain = (int) std::lround (sampleRate * sustainSeconds);
        const int release = (int) std::lround (sampleRate * releaseSeconds);
        const int length = kick + sustain + release + (int) (sampleRate * 0.1);

        const auto input = kickSignal (sampleRate, length, { kick });
        const auto output = render (*plugin, input);

        auto envelope = [&] (int m) { return m < sustain ? 1.0 : std::max (0.0, 1.0 - (double) (m - sustain) / release); };

        // Nothing but the input before the kick, and exactly 0 at its first sample (phase 0).
        expectSub (input, output, 0, kick + 1, [] (int) { return 0.0; }, 0.0, "before and at the trigger");

        // Over the sustain and the release: a 55 Hz sine at the sub level,
        // holding, then falling in a straight line.
        expectSub (input, output, kick, kick + sustain + release,
                   [&] (int n) { return subLevel * envelope (n - kick) * sine (55.0, n - kick, sampleRate); },
                   tolerance, "sustain and release");

        // Then silence again: the output is the input, bit for bit.
        expectSub (input, output, kick + sustain + release + 2, length, [] (int) { return 0.0; }, 0.0, "after the release");
    }
}

TEST (HostedVst3, MidiFollowSetsThePitchAndNoteOffFades)
{
    constexpr double sampleRate = 48000.0;
    auto plugin = load (sampleRate);
    ASSERT_NE (plugin, nullptr);

    auto* follow = parameterNamed (*plugin, "MIDI Follow");
    ASSERT_NE (follow, nullptr);
    follow->setValueNotifyingHost (1.0f);

    const int kick = 9600;
    const int noteOff = kick + 4800;   // 100 ms in, well inside the sustain
    const int fade = 480;              // 10 ms at 48 kHz
    const int length = noteOff + fade + 4800;

    const auto input = kickSignal (sampleRate, length, { kick });
    const auto output = render (*plugin, input,
                                { { 1000, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                  { noteOff, juce::MidiMessage::noteOff (1, 60) } });

    EXPECT_EQ (follow->getCurrentValueAsText(), "On");

    const double c2 = 65.41;   // note 60 folds into the sub's octave as C2

    expectSub (input, output, 0, kick + 1, [] (int) { return 0.0; }, 0.0, "before the kick");
    expectSub (input, output, kick, noteOff,
               [&] (int n) { return subLevel * sine (c2, n - kick, sampleRate); }, tolerance, "the followed note");
    expectSub (input, output, noteOff, noteOff + fade,
               [&] (int n) { return subLevel * sine (c2, n - kick, sampleRate) * (fade - 1 - (n - noteOff)) / fade; },
               tolerance, "the Note Off fade");
    expectSub (input, output, noteOff + fade, length, [] (int) { return 0.0; }, 0.0, "after the fade");
}

TEST (HostedVst3, StateSurvivesTheHostsRoundTrip)
{
    auto first = load (48000.0);
    auto second = load (48000.0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const std::pair<const char*, float> changes[] = {
        { "Frequency", 1.0f }, { "Level", 0.5f }, { "Threshold", 0.3f }, { "Tune", 0.75f },
        { "MIDI Follow", 1.0f }, { "Polarity", 1.0f }, { "Bass Reduction", 0.25f },
        { "Bass Frequency", 0.6f }, { "Shape", 0.5f }, { "Saturate", 0.5f }, { "Glide", 0.3f },
    };

    for (const auto& [name, value] : changes)
        if (auto* p = parameterNamed (*first, name))
            p->setValueNotifyingHost (value);

    // Hosts pass parameter changes on with the next block.
    auto silence = kickSignal (48000.0, blockSize, {});
    render (*first, silence);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    render (*second, silence);

    const auto& a = first->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ (a.size(), b.size());

    for (int i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE (a[i]->getName (1024));
        // The first instance's host-side values are what the host sent, before
        // the plug-in snapped them to its grid; the texts show the snapped values.
        EXPECT_NEAR (b[i]->getValue(), a[i]->getValue(), 0.005f);
        EXPECT_EQ (b[i]->getCurrentValueAsText(), a[i]->getCurrentValueAsText());
    }

    EXPECT_EQ (parameterNamed (*second, "Frequency")->getCurrentValueAsText(), "50");
    EXPECT_EQ (parameterNamed (*second, "MIDI Follow")->getCurrentValueAsText(), "On");

    juce::MemoryBlock resaved;
    second->getStateInformation (resaved);
    EXPECT_EQ (resaved, saved);
}

TEST (HostedVst3, HostBypassPassesTheInputThrough)
{
    struct Case { const char* what; bool viaParameter; };
    const Case cases[] = { { "bypassed block calls", false }, { "the Bypass parameter", true } };

    constexpr double sampleRate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = load (sampleRate);
        ASSERT_NE (plugin, nullptr);

        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);

        if (c.viaParameter)
            bypass->setValueNotifyingHost (1.0f);

        const int length = (int) (sampleRate * 0.5);
        const auto input = kickSignal (sampleRate, length, { 4800, 19200 });
        const auto output = render (*plugin, input, {}, ! c.viaParameter);
        expectSub (input, output, 0, length, [] (int) { return 0.0; }, 0.0, "while bypassed");

        // Back in: the same kicks now get their sub, so the check above was not vacuous.
        bypass->setValueNotifyingHost (0.0f);
        const auto live = render (*plugin, input);
        double peak = 0.0;
        for (int n = 4800; n < 4800 + 4800; ++n)
            peak = std::max (peak, std::abs ((double) live.getSample (0, n) - input.getSample (0, n)));
        EXPECT_NEAR (peak, subLevel, 0.01 * subLevel);
    }
}
