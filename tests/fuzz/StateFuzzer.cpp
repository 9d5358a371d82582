// libFuzzer target: hostile state blocks into setStateInformation.
//
// One processor lives for the whole run, as in a host that restores project
// after project into the same instance. After each restore every parameter
// must hold a finite value inside its range, and the state it now saves must
// restore cleanly again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <juce_events/juce_events.h>

#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

namespace
{
    struct Fixture
    {
        juce::ScopedJuceInitialiser_GUI juce;
        DravoneAudioProcessor processor;
    };

    Fixture* fixture = nullptr;

    void checkParameters (DravoneAudioProcessor& p)
    {
        for (const auto* id : dravone::parameters::ids)
        {
            const float value = p.parameters.getRawParameterValue (id)->load();
            const auto range = p.parameters.getParameterRange (id);

            if (! std::isfinite (value) || value < range.start || value > range.end)
                std::abort();
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Deliberately never destroyed: libFuzzer leaves through exit(), and
    // tearing JUCE down from a static destructor is not safe. The pointer
    // keeps it reachable, so the leak checker does not count it.
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = fixture->processor;
    p.setStateInformation (data, (int) size);
    checkParameters (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    checkParameters (p);

    return 0;
}
