#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "ClapJuce.h"
#include "ClapAbi.h"
#include "ClapEditorEmbedding.h"
#include "ParameterChangeQueue.h"

// One CLAP plug-in instance: presents one DravoneAudioProcessor (made by the
// program's factory createPluginFilter) to a CLAP host. The C function tables
// handed to the host are static; each call finds its instance through
// clap_plugin::plugin_data.
class ClapPlugin : private juce::AudioProcessorListener
{
public:
    static const clapabi::clap_plugin_descriptor descriptor;

    // The instance's clap_plugin, or null when the processor can't be made.
    static const clapabi::clap_plugin* create (const clapabi::clap_host* host);

    ~ClapPlugin() override;

    // JUCE's 32-bit string hash of a parameter's ID, the CLAP parameter ID.
    static clapabi::clap_id parameterIdFor (const juce::String& parameterId) noexcept;

private:
    explicit ClapPlugin (const clapabi::clap_host& host);

    static ClapPlugin& from (const clapabi::clap_plugin* plugin) noexcept;

    struct Parameter
    {
        clapabi::clap_id id;
        juce::AudioProcessorParameter* parameter;
    };

    //==========================================================================
    bool init();
    bool activate (double sampleRate, std::uint32_t maxFrames);
    void deactivate();
    std::int32_t process (const clapabi::clap_process& process);
    const void* getExtension (const char* id) const;

    void clearOutputs (const clapabi::clap_process& process) const noexcept;
    void processRange (float* const* channels, int numChannels, std::uint32_t start, std::uint32_t length);
    void applyParameterEvent (const clapabi::clap_event_param_value& event) noexcept;
    void addMidiEvent (const clapabi::clap_event_header& event, int samplePosition) noexcept;
    void sendQueuedChanges (const clapabi::clap_output_events* out) noexcept;

    const Parameter* findParameter (clapabi::clap_id id) const noexcept;

    bool saveState (const clapabi::clap_ostream& stream);
    bool loadState (const clapabi::clap_istream& stream);

    bool guiCreate (const char* api, bool isFloating);
    void guiDestroy();

    // juce::AudioProcessorListener: parameter edits from the plug-in window.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void queueChange (const ParameterChangeQueue::Change& change);

    //==========================================================================
    // C entry points
    static bool cInit (const clapabi::clap_plugin*);
    static void cDestroy (const clapabi::clap_plugin*);
    static bool cActivate (const clapabi::clap_plugin*, double, std::uint32_t, std::uint32_t);
    static void cDeactivate (const clapabi::clap_plugin*);
    static bool cStartProcessing (const clapabi::clap_plugin*);
    static void cStopProcessing (const clapabi::clap_plugin*);
    static void cReset (const clapabi::clap_plugin*);
    static std::int32_t cProcess (const clapabi::clap_plugin*, const clapabi::clap_process*);
    static const void* cGetExtension (const clapabi::clap_plugin*, const char*);
    static void cOnMainThread (const clapabi::clap_plugin*);

    static const clapabi::clap_plugin_state stateExtension;
    static const clapabi::clap_plugin_render renderExtension;
    static const clapabi::clap_plugin_track_info trackInfoExtension;
    static const clapabi::clap_plugin_latency latencyExtension;
    static const clapabi::clap_plugin_tail tailExtension;
    static const clapabi::clap_plugin_audio_ports audioPortsExtension;
    static const clapabi::clap_plugin_params paramsExtension;
    static const clapabi::clap_plugin_note_ports notePortsExtension;
    static const clapabi::clap_plugin_note_name noteNameExtension;
    static const clapabi::clap_plugin_timer_support timerSupportExtension;
    static const clapabi::clap_plugin_gui guiExtension;

    //==========================================================================
    const clapabi::clap_host& host;
    clapabi::clap_plugin plugin {};

    // JUCE stays initialised, with a message thread of its own, for as long as
    // the instance lives; both outlive the processor. On Windows the host's
    // main thread, which creates the instance, is JUCE's message thread: the
    // host's message loop runs JUCE's messages.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
   #if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
   #endif

    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<Parameter> parameters;

    const clapabi::clap_host_params* hostParams = nullptr;
    const clapabi::clap_host_timer_support* hostTimers = nullptr;
    const clapabi::clap_host_gui* hostGui = nullptr;

    double sampleRate = 0.0;
    std::uint32_t maxFramesPerBlock = 0;
    bool active = false;
    std::atomic<bool> processing { false };

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch; // for hosts that hand over fewer than two output channels

    ParameterChangeQueue pendingChanges;
    std::mutex stateLock;

    std::unique_ptr<ClapEditorEmbedding> gui;
    clapabi::clap_id guiTimer = clapabi::invalidId;

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
