/*
 * Processes each host block in chunks no longer than the sub buffer. For each chunk, the sub
 * generator writes a sub from the untouched original, the bass-reduction filter thins the original
 * in place, the analyser is fed while the editor is open, and mix sums both with the dry level and
 * output gain. prepareToPlay must come first, since it sizes that buffer and sets the filter's
 * starting point. Saving and restoring state are handed to dravone::state.
 */
#include "engine/DravoneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/WrappedPluginEditor.h"
#include "engine/Parameters.h"
#include "engine/PluginState.h"

namespace
{
    // Both the channel-pointer array in processBlock and the filter's per-channel state hold two
    // channels, so no more than this many are ever processed.
    constexpr int maxFilteredChannels = 2;
}

// The raw-value pointers are looked up once by ID here, so processBlock needs only atomic loads to
// read them.
DravoneAudioProcessor::DravoneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("dravone"), dravone::parameters::createLayout()),
      dryValue (parameters.getRawParameterValue ("dry")),
      outputValue (parameters.getRawParameterValue ("output")),
      bassReduceValue (parameters.getRawParameterValue ("bassReduce")),
      bassFrequencyValue (parameters.getRawParameterValue ("bassFrequency"))
{
}

DravoneAudioProcessor::~DravoneAudioProcessor() = default;

const juce::String DravoneAudioProcessor::getName() const { return "Dravone"; }
double DravoneAudioProcessor::getTailLengthSeconds() const { return 8.041; }
bool DravoneAudioProcessor::acceptsMidi() const { return true; }
bool DravoneAudioProcessor::producesMidi() const { return false; }
bool DravoneAudioProcessor::isMidiEffect() const { return false; }
bool DravoneAudioProcessor::hasEditor() const { return true; }
int DravoneAudioProcessor::getNumPrograms() { return 1; }
int DravoneAudioProcessor::getCurrentProgram() { return 0; }
void DravoneAudioProcessor::setCurrentProgram (int) {}
const juce::String DravoneAudioProcessor::getProgramName (int) { return {}; }
void DravoneAudioProcessor::changeProgramName (int, const juce::String&) {}
void DravoneAudioProcessor::releaseResources() {}

juce::AudioProcessorEditor* DravoneAudioProcessor::createEditor()
{
    return new WrappedPluginEditor (*this);
}

// Only mono or stereo is accepted, with input matching output, so a block never carries more than
// the two channels the filter keeps state for.
bool DravoneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

// subBuffer's length, at least 1, becomes processBlock's chunk length, and the filter jumps to the
// current settings with no glide.
void DravoneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    subGenerator.prepare (static_cast<float> (sampleRate), parameters);
    subBuffer.setSize (1, std::max (1, samplesPerBlock));
    bassReduction.prepare (sampleRate,
                           dravone::parameters::read (parameters, "bassReduce"),
                           dravone::parameters::read (parameters, "bassFrequency"));
    visualizer.capture.prepare (sampleRate);
    visualizer.analyser.reset (sampleRate);
}

void DravoneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int totalIns = getTotalNumInputChannels();
    const int totalOuts = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int c = totalIns; c < totalOuts; ++c)
        buffer.clear (c, 0, numSamples);

    using dravone::parameters::read;
    const float originalLevel = read (dryValue);
    const float outputGain = outputGainFor (read (outputValue));
    // Targets are set once per block, before chunking, so the filter's glide carries on across
    // chunk boundaries.
    bassReduction.setTargets (read (bassReduceValue), read (bassFrequencyValue));

    const int chunkCapacity = subBuffer.getNumSamples();

    // Without a prepareToPlay there is no sub buffer, so no chunk could ever
    // advance: pass the audio through untouched instead of spinning forever.
    // The bus rule admits at most two channels; the limit only keeps the
    // two-channel filter state safe from a host that ignores it.
    const int channels = std::min (std::min (totalOuts, buffer.getNumChannels()), maxFilteredChannels);

    if (chunkCapacity > 0 && channels > 0)
    {
        // For example, 1000 samples with a capacity of 256 run as chunks of 256, 256, 256 and 232.
        for (int offset = 0; offset < numSamples; offset += chunkCapacity)
        {
            const int len = std::min (numSamples - offset, chunkCapacity);
            // The view refers to the host buffer's own channel data starting at offset, so writes
            // through it land in buffer.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, offset, len);

            subBuffer.clear();

            // This is sampled once per chunk, so the capture feed and the analyser below agree on
            // whether this chunk is shown.
            const bool feedDisplay = editorOpen.load();
            const waveformCaptureFeed feed { this, feedDisplay };

            subGenerator.process (view, subBuffer, feed, &midi, offset);

            const float* sub = subBuffer.getReadPointer (0);
            float* channelData[maxFilteredChannels] = { nullptr, nullptr };

            for (int c = 0; c < channels; ++c)
                channelData[c] = view.getWritePointer (c);

            // The original, bass-reduced in place; each value is the one a
            // frame-by-frame loop would give, the work just runs in longer
            // stretches.
            bassReduction.process (channelData, channels, len);

            if (feedDisplay)
            {
                // The second ring repeats channel 0 in mono; a stereo layout
                // handed a single channel gets silence there.
                const float* second = totalIns > 1 ? (channels > 1 ? channelData[1] : nullptr) : channelData[0];

                for (int i = 0; i < len; ++i)
                    visualizer.analyser.pushSample (channelData[0][i], second != nullptr ? second[i] : 0.0f, sub[i]);
            }

            // For example, an original of 0.5 at level 1 with a sub of 0.2 and a gain of 2 gives
            // (0.5 + 0.2) x 2 = 1.4.
            for (int c = 0; c < channels; ++c)
                mix (channelData[c], sub, len, originalLevel, outputGain);
        }
    }

    // Incoming MIDI is consumed here, so nothing leaves the block, in line with producesMidi
    // returning false.
    midi.clear();
}

// memcmp compares bits, so a NaN setting still matches itself and is not recomputed each block,
// while 0 and -0 count as different. For example, 6 dB gives 10^0.3, about 1.995, and -100 dB or
// less gives exactly 0.
float DravoneAudioProcessor::outputGainFor (float outputDb) noexcept
{
    // Taken once per block; the power only when the setting moved.
    if (! outputGainKnown || std::memcmp (&outputDb, &lastOutputDb, sizeof outputDb) != 0)
    {
        lastOutputGain = outputDb > -100.0f ? std::pow (10.0f, 0.05f * outputDb) : 0.0f;
        lastOutputDb = outputDb;
        outputGainKnown = true;
    }

    return lastOutputGain;
}

void DravoneAudioProcessor::mix (float* __restrict channel, const float* __restrict sub, int numSamples,
                                 float originalLevel, float outputGain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        channel[i] = (originalLevel * channel[i] + sub[i]) * outputGain;
}

void DravoneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    dravone::state::save (parameters, destData);
}

void DravoneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    dravone::state::restore (parameters, data, sizeInBytes);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DravoneAudioProcessor();
}
