#include "engine/PluginState.h"

namespace dravone::state
{
    void save (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
    {
        const auto state = parameters.copyState();

        if (const auto xml = state.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }

    void restore (juce::AudioProcessorValueTreeState&, const void*, int)
    {
    }
}
