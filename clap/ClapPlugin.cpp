/*
 * Adapts the JUCE processor to the CLAP plug-in ABI. Each instance owns the processor and a
 * clap_plugin struct whose function pointers are static trampolines; they recover the instance
 * through plugin_data and forward to member functions. Each parameter gets a CLAP id from its
 * string id at construction. Host parameter events are applied in process() or in flush, while
 * changes made on the JUCE side arrive through the processor listener, are queued, and are pushed
 * to the host's output events at the next process or flush. State, GUI, ports, latency and the
 * other extensions are static tables of lambdas handed out by getExtension.
 */
#include "ClapPlugin.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/PluginIdentity.h"

namespace
{
    // Null-terminated list, as the descriptor's features field requires.
    const char* const features[] = { "audio-effect", "stereo", nullptr };

    // Set while this thread hands host parameter values (events or a loaded
    // state) to the processor, so that the changes aren't echoed back to the
    // host as if the user had made them.
    thread_local bool applyingHostChanges = false;

    // Set while this thread is inside process(): the host must not be asked
    // for a flush from the audio thread.
    thread_local bool insideProcess = false;

    // Truncates into the host's fixed buffer; a zero capacity writes nothing.
    void copyString (char* destination, std::size_t capacity, const juce::String& text) noexcept
    {
        if (capacity > 0)
            text.copyToUTF8 (destination, capacity);
    }

    bool isCoreEvent (const clapabi::clap_event_header& header) noexcept
    {
        return header.space_id == clapabi::coreEventSpace;
    }

    template <typename Event>
    const Event* eventAs (const clapabi::clap_event_header& header) noexcept
    {
        // A typed view is returned only when the host's declared size covers the whole struct, so
        // a short event reads as null rather than past its end.
        return header.size >= sizeof (Event) ? reinterpret_cast<const Event*> (&header) : nullptr;
    }

    // The host windows the editor can live in, and whether its messages need
    // the host's timer: on Linux nothing else would dispatch them, on Windows
    // the host's own message loop does.
   #if JUCE_WINDOWS
    const char* const nativeWindowApi = clapabi::windowApiWin32;
    // The X11 window needs the host timer to dispatch messages; the Win32 one does not.
    constexpr bool windowNeedsHostTimer = false;
   #else
    const char* const nativeWindowApi = clapabi::windowApiX11;
    constexpr bool windowNeedsHostTimer = true;
   #endif
}

// Fields come from the program's identity constants; the two empty strings leave their fields
// blank.
const clapabi::clap_plugin_descriptor ClapPlugin::descriptor {
    clapabi::clapVersion,
    dravone::identity::clapId,
    dravone::identity::name,
    dravone::identity::vendor,
    dravone::identity::url,
    "",
    dravone::identity::url,
    dravone::identity::versionString,
    "",
    features
};

clapabi::clap_id ClapPlugin::parameterIdFor (const juce::String& parameterId) noexcept
{
    // The id depends only on the string id, so it stays the same across sessions as long as the
    // string id does.
    return static_cast<clapabi::clap_id> (parameterId.hashCode());
}

//==============================================================================
const clapabi::clap_plugin* ClapPlugin::create (const clapabi::clap_host* host)
{
    // Refuses hosts older than CLAP 1, or without get_extension, which init needs.
    if (host == nullptr || host->clap_version.major < 1 || host->get_extension == nullptr)
        return nullptr;

    std::unique_ptr<ClapPlugin> instance (new ClapPlugin (*host));

    // With no processor from the program's factory, the unique_ptr deletes the half-built instance
    // and the host gets null.
    if (instance->processor == nullptr)
        return nullptr;

    // Ownership passes to the host; cDestroy deletes the instance.
    return &instance.release()->plugin;
}

ClapPlugin::ClapPlugin (const clapabi::clap_host& hostIn)
    : host (hostIn)
{
    // Every entry is a static trampoline that finds this object again through plugin_data.
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = cInit;
    plugin.destroy = cDestroy;
    plugin.activate = cActivate;
    plugin.deactivate = cDeactivate;
    plugin.start_processing = cStartProcessing;
    plugin.stop_processing = cStopProcessing;
    plugin.reset = cReset;
    plugin.process = cProcess;
    plugin.get_extension = cGetExtension;
    plugin.on_main_thread = cOnMainThread;

    // Straight from the program's factory: the CLAP library records no
    // wrapper type, so the processor's stays undefined.
    processor.reset (::createPluginFilter());

    if (processor == nullptr)
        return;

    const auto& all = processor->getParameters();
    parameters.reserve ((size_t) all.size());

    for (auto* parameter : all)
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        // A parameter without a string id uses its index as text instead.
        const auto stringId = withId != nullptr ? withId->getParameterID() : juce::String (parameter->getParameterIndex());
        parameters.push_back ({ parameterIdFor (stringId), parameter });
    }

    // From here on, value changes and gestures on the JUCE side reach queueChange.
    processor->addListener (this);
}

ClapPlugin::~ClapPlugin()
{
    // The GUI goes first, so the editor is deleted while the processor still exists.
    guiDestroy();

    if (processor != nullptr)
    {
        if (active)
            deactivate();

        processor->removeListener (this);
    }
}

ClapPlugin& ClapPlugin::from (const clapabi::clap_plugin* p) noexcept
{
    return *static_cast<ClapPlugin*> (p->plugin_data);
}

//==============================================================================
bool ClapPlugin::init()
{
    // Host extensions may only be asked for from init on.
    hostParams = static_cast<const clapabi::clap_host_params*> (host.get_extension (&host, clapabi::extParams));
    // Any of these may be null if the host lacks the extension; each use tests the pointer before
    // calling.
    hostTimers = static_cast<const clapabi::clap_host_timer_support*> (host.get_extension (&host, clapabi::extTimerSupport));
    hostGui = static_cast<const clapabi::clap_host_gui*> (host.get_extension (&host, clapabi::extGui));
    return true;
}

bool ClapPlugin::activate (double newSampleRate, std::uint32_t maxFrames)
{
    // A second activate without a deactivate, or a rate that isn't positive, fails.
    if (active || newSampleRate <= 0.0)
        return false;

    sampleRate = newSampleRate;
    // maxFrames of 0 counts as 1, and the int block size handed to JUCE is capped at INT_MAX.
    maxFramesPerBlock = std::max<std::uint32_t> (1, maxFrames);
    const int blockSize = (int) std::min<std::uint32_t> (maxFramesPerBlock, (std::uint32_t) std::numeric_limits<int>::max());

    // Everything process() needs is allocated here, on the main thread.
    midi.ensureSize (8192);
    // Two channels, matching the stereo in-place processing in process().
    scratch.setSize (2, blockSize);

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    if (! active)
        return;

    // Processing stops with activation; start_processing refuses until activate runs again.
    processing = false;
    active = false;
    processor->releaseResources();
}

void ClapPlugin::clearOutputs (const clapabi::clap_process& p) const noexcept
{
    // Zeroes every output channel the host gave, in both precisions, skipping null pointers, and
    // clears constant_mask.
    for (std::uint32_t bus = 0; bus < p.audio_outputs_count; ++bus)
    {
        auto& out = p.audio_outputs[bus];

        if (out.data32 != nullptr)
            for (std::uint32_t c = 0; c < out.channel_count; ++c)
                if (out.data32[c] != nullptr)
                    std::fill_n (out.data32[c], p.frames_count, 0.0f);

        if (out.data64 != nullptr)
            for (std::uint32_t c = 0; c < out.channel_count; ++c)
                if (out.data64[c] != nullptr)
                    std::fill_n (out.data64[c], p.frames_count, 0.0);

        out.constant_mask = 0;
    }
}

std::int32_t ClapPlugin::process (const clapabi::clap_process& p)
{
    // Marks the audio thread, so queueChange does not call request_flush from inside process.
    const juce::ScopedValueSetter<bool> onAudioThread (insideProcess, true);

    // Changes queued on the JUCE side since the last process or flush go out first.
    sendQueuedChanges (p.out_events);

    // An event list that is missing or lacks size or get counts as no events.
    const bool haveEvents = p.in_events != nullptr && p.in_events->size != nullptr && p.in_events->get != nullptr;
    const auto numEvents = haveEvents ? p.in_events->size (p.in_events) : 0u;
    const auto eventAt = [&p] (std::uint32_t i) { return p.in_events->get (p.in_events, i); };
    const auto frames = p.frames_count;

    // Inactive, stopped or suspended: the output is silence, but the host's parameter values are
    // still applied so they are not lost.
    if (! active || ! processing || processor->isSuspended())
    {
        clearOutputs (p);

        // Keep the host's parameter changes even while silent.
        for (std::uint32_t i = 0; i < numEvents; ++i)
            if (const auto* header = eventAt (i); header != nullptr && isCoreEvent (*header) && header->type == clapabi::eventParamValue)
                if (const auto* event = eventAs<clapabi::clap_event_param_value> (*header))
                    applyParameterEvent (*event);

        return clapabi::processContinue;
    }

    // The processor works in place on two channels: the host's output buffers
    // when it gives us two, else our scratch buffer.
    auto* out = p.audio_outputs_count > 0 ? p.audio_outputs : nullptr;
    const auto* in = p.audio_inputs_count > 0 ? p.audio_inputs : nullptr;
    // Direct only when the first output bus has two non-null 32-bit channels; a mono or
    // 64-bit-only output goes through scratch.
    const bool direct = out != nullptr && out->data32 != nullptr && out->channel_count >= 2
                        && out->data32[0] != nullptr && out->data32[1] != nullptr;

    // Scratch was sized to maxFramesPerBlock at activate; a longer block would not fit, so it is
    // an error.
    if (! direct && frames > (std::uint32_t) scratch.getNumSamples())
    {
        clearOutputs (p);
        return clapabi::processError;
    }

    float* channels[2] = { nullptr, nullptr };

    for (int c = 0; c < 2; ++c)
    {
        channels[c] = direct ? out->data32[c] : scratch.getWritePointer (c);

        const float* source = nullptr;

        // The channel index is clamped to the last input channel, so a mono input feeds both
        // channels.
        if (in != nullptr && in->data32 != nullptr && in->channel_count > 0)
            source = in->data32[std::min<std::uint32_t> ((std::uint32_t) c, in->channel_count - 1)];

        // A missing input means silence; when input and output are the same buffer, nothing is
        // copied.
        if (source == nullptr)
            std::fill_n (channels[c], frames, 0.0f);
        else if (source != channels[c])
            std::memmove (channels[c], source, frames * sizeof (float));
    }

    // Parameter changes take effect at their sample: the block is cut at each
    // one. Note and MIDI events go into the MIDI buffer of the piece they fall
    // into, at their position within it. Times past the block's end count as
    // its last sample.
    const std::uint32_t lastFrame = frames > 0 ? frames - 1 : 0;
    const auto timeOf = [lastFrame] (const clapabi::clap_event_header& header) { return std::min (header.time, lastFrame); };

    // Whether a parameter change is due at this event's time: it, or one of
    // the events sharing its time, changes a parameter.
    const auto parameterChangeAt = [&] (std::uint32_t index, std::uint32_t time)
    {
        for (auto j = index; j < numEvents; ++j)
        {
            const auto* header = eventAt (j);

            if (header == nullptr)
                continue;

            if (timeOf (*header) != time)
                return false;

            if (isCoreEvent (*header) && header->type == clapabi::eventParamValue)
                return true;
        }

        return false;
    };

    // Both persist across pieces: i resumes at the event that caused the cut, and position is
    // where the next piece begins.
    std::uint32_t i = 0;
    std::uint32_t position = 0;

    // Example: 512 frames, a parameter change at 100 and a note at 300. The first pass cuts at 100
    // and processes frames 0 to 100 with no events; the second applies the change, adds the note
    // at offset 200 and processes frames 100 to 512.
    do
    {
        midi.clear();
        std::uint32_t end = frames;

        for (; i < numEvents; ++i)
        {
            const auto* header = eventAt (i);

            if (header == nullptr || ! isCoreEvent (*header))
                continue;

            // An event earlier than the current piece is moved up to its start.
            const auto time = std::max (timeOf (*header), position);

            // Cutting only when time lies past position keeps a change at the piece's first sample
            // inside this piece, so each pass moves forward.
            if (time > position && parameterChangeAt (i, time))
            {
                end = time;
                break;
            }

            if (header->type == clapabi::eventParamValue)
            {
                if (const auto* event = eventAs<clapabi::clap_event_param_value> (*header))
                    applyParameterEvent (*event);
            }
            else
            {
                // Other core events go to addMidiEvent, which ignores the types it doesn't
                // translate.
                addMidiEvent (*header, (int) (time - position));
            }
        }

        // end equals position only when the block has zero frames: its parameter events are still
        // applied, but processBlock is not called.
        if (end > position)
            processRange (channels, 2, position, end - position);

        position = end;
    }
    while (position < frames);

    midi.clear();

    // When scratch was used, the result is copied to as many of the host's first two channels as
    // exist, so a mono output gets channel 0.
    if (! direct && out != nullptr && out->data32 != nullptr)
        for (std::uint32_t c = 0; c < out->channel_count && c < 2; ++c)
            if (out->data32[c] != nullptr)
                std::copy_n (channels[c], frames, out->data32[c]);

    if (out != nullptr)
        out->constant_mask = 0;

    return clapabi::processContinue;
}

void ClapPlugin::processRange (float* const* channels, int numChannels, std::uint32_t start, std::uint32_t length)
{
    // The CLAP library calls processBlock without the processor's callback
    // lock: the host already serialises everything that touches the audio.
    juce::AudioBuffer<float> view (channels, numChannels, (int) start, (int) length);
    processor->processBlock (view, midi);
}

void ClapPlugin::applyParameterEvent (const clapabi::clap_event_param_value& event) noexcept
{
    const auto* entry = findParameter (event.param_id);

    if (entry == nullptr)
        return;

    // Host values arrive in the normalised 0–1 range; values outside it are clamped.
    const auto value = (float) juce::jlimit (0.0, 1.0, event.value);

    // An unchanged value is skipped, so no listener hears of it.
    if (entry->parameter->getValue() == value)
        return;

    // Listeners must hear of it too: the parameter tree's raw values and the
    // window's controls follow the parameter through them.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostChanges, true);
    // The listener callback this triggers reaches queueChange, which drops it because
    // applyingHostChanges is set, so the host does not get its own value back.
    entry->parameter->setValueNotifyingHost (value);
}

void ClapPlugin::addMidiEvent (const clapabi::clap_event_header& header, int samplePosition) noexcept
{
    switch (header.type)
    {
        case clapabi::eventMidi:
            if (const auto* event = eventAs<clapabi::clap_event_midi> (header))
            {
                const int length = juce::MidiMessage::getMessageLengthFromFirstByte (event->data[0]);
                // The length comes from the status byte, capped at the three data bytes a
                // clap_event_midi holds.
                midi.addEvent (event->data, std::min (length, 3), samplePosition);
            }
            break;

        case clapabi::eventNoteOn:
        case clapabi::eventNoteOff:
            if (const auto* event = eventAs<clapabi::clap_event_note> (header))
            {
                // Keys outside the MIDI range, the -1 wildcard among them, are dropped.
                if (event->key < 0 || event->key > 127)
                    break;

                // CLAP channels count from 0, JUCE's from 1: channel 0 becomes 1, and -1 clamps to
                // 0 and also becomes 1.
                const int channel = juce::jlimit (0, 15, (int) event->channel) + 1;
                const auto velocity = (float) juce::jlimit (0.0, 1.0, event->velocity);
                midi.addEvent (header.type == clapabi::eventNoteOn ? juce::MidiMessage::noteOn (channel, event->key, velocity)
                                                                   : juce::MidiMessage::noteOff (channel, event->key, velocity),
                               samplePosition);
            }
            break;

        default:
            break;
    }
}

const ClapPlugin::Parameter* ClapPlugin::findParameter (clapabi::clap_id id) const noexcept
{
    // A linear search over the table built in the constructor; an unknown id gives null.
    for (const auto& entry : parameters)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

void ClapPlugin::sendQueuedChanges (const clapabi::clap_output_events* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    // The callback hands try_push's result back to drain; an index outside the table returns true
    // without sending anything.
    pendingChanges.drain ([this, out] (const ParameterChangeQueue::Change& change)
    {
        if (! juce::isPositiveAndBelow (change.parameterIndex, (int) parameters.size()))
            return true;

        const auto& entry = parameters[(size_t) change.parameterIndex];

        if (change.kind == ParameterChangeQueue::Change::Kind::value)
        {
            clapabi::clap_event_param_value event {};
            // Sent at time 0 of the current block; note_id, port, channel and key of -1 make the
            // value apply to the whole parameter, not to one note.
            event.header = { sizeof (event), 0, clapabi::coreEventSpace, clapabi::eventParamValue, 0 };
            event.param_id = entry.id;
            event.cookie = nullptr;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = change.value;
            return out->try_push (out, &event.header);
        }

        clapabi::clap_event_param_gesture event {};
        const auto type = change.kind == ParameterChangeQueue::Change::Kind::gestureBegin ? clapabi::eventParamGestureBegin
                                                                                           : clapabi::eventParamGestureEnd;
        // Gestures carry only the parameter id; the kind chooses begin or end.
        event.header = { sizeof (event), 0, clapabi::coreEventSpace, type, 0 };
        event.param_id = entry.id;
        return out->try_push (out, &event.header);
    });
}

//==============================================================================
void ClapPlugin::queueChange (const ParameterChangeQueue::Change& change)
{
    // Drops changes caused by the host's own events or a state load, and indices that name no
    // parameter.
    if (applyingHostChanges || ! juce::isPositiveAndBelow (change.parameterIndex, (int) parameters.size()))
        return;

    pendingChanges.push (change);

    // Outside process the host is asked to call flush soon; a change made during process waits for
    // the next process or flush.
    if (! insideProcess && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    queueChange ({ ParameterChangeQueue::Change::Kind::value, parameterIndex, newValue });
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    queueChange ({ ParameterChangeQueue::Change::Kind::gestureBegin, parameterIndex, 0.0f });
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    queueChange ({ ParameterChangeQueue::Change::Kind::gestureEnd, parameterIndex, 0.0f });
}

//==============================================================================
bool ClapPlugin::saveState (const clapabi::clap_ostream& stream)
{
    if (stream.write == nullptr)
        return false;

    // Saving and loading share the lock, so they don't overlap.
    const std::lock_guard<std::mutex> lock (stateLock);

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    auto* data = static_cast<const char*> (block.getData());
    auto remaining = (std::uint64_t) block.getSize();

    while (remaining > 0)
    {
        // Loops because the host may take fewer bytes than offered; a return of zero or less
        // counts as failure.
        const auto written = stream.write (&stream, data, remaining);

        if (written <= 0)
            return false;

        data += written;
        // The min keeps remaining from wrapping if the host reports more bytes than were left.
        remaining -= std::min ((std::uint64_t) written, remaining);
    }

    return true;
}

bool ClapPlugin::loadState (const clapabi::clap_istream& stream)
{
    if (stream.read == nullptr)
        return false;

    const std::lock_guard<std::mutex> lock (stateLock);

    juce::MemoryBlock block;
    char buffer[4096];

    for (;;)
    {
        // Reads in 4096-byte chunks until the host reports the end with 0; a negative return is
        // failure.
        const auto got = stream.read (&stream, buffer, sizeof (buffer));

        if (got < 0)
            return false;

        if (got == 0)
            break;

        // The min guards against a host reporting more bytes than the buffer holds.
        block.append (buffer, (size_t) std::min<std::int64_t> (got, (std::int64_t) sizeof (buffer)));

        // setStateInformation takes an int size, so a state larger than INT_MAX bytes is refused.
        if (block.getSize() > (size_t) std::numeric_limits<int>::max())
            return false;
    }

    // An empty stream is a failure, and the processor's state stays as it was.
    if (block.isEmpty())
        return false;

    // The host that loads a state reads the values back itself afterwards.
    // Telling it anything now (a rescan, a dirty mark or echoed values) reads
    // as an edit by the user, and a project would open already modified.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostChanges, true);
    processor->setStateInformation (block.getData(), (int) block.getSize());
    return true;
}

//==============================================================================
bool ClapPlugin::guiCreate (const char* api, bool isFloating)
{
    // Only an embedded window of this platform's API, and only one window at a time.
    if (isFloating || api == nullptr || std::strcmp (api, nativeWindowApi) != 0 || gui != nullptr)
        return false;

    // Without the host's timer nothing would ever dispatch the window's messages.
    if (windowNeedsHostTimer
        && (hostTimers == nullptr || hostTimers->register_timer == nullptr || hostTimers->unregister_timer == nullptr))
        return false;

    // Created before the timer, so if no editor can be made, no timer is left registered.
    auto embedding = std::make_unique<ClapEditorEmbedding> (*processor, host, hostGui);

    if (! embedding->hasEditor())
        return false;

    clapabi::clap_id timer = clapabi::invalidId;

    // A 15 ms period; if the host refuses the timer, the local unique_ptr deletes the embedding.
    if (windowNeedsHostTimer && ! hostTimers->register_timer (&host, 15, &timer))
        return false;

    gui = std::move (embedding);
    // On Windows the timer stays invalidId, and guiDestroy then skips unregistering.
    guiTimer = timer;
    return true;
}

void ClapPlugin::guiDestroy()
{
    if (gui == nullptr)
        return;

    // The timer is unregistered before the embedding is deleted, so no tick dispatches into a
    // deleted window.
    if (guiTimer != clapabi::invalidId && hostTimers != nullptr)
        hostTimers->unregister_timer (&host, guiTimer);

    guiTimer = clapabi::invalidId;
    gui.reset();
}

//==============================================================================
const void* ClapPlugin::getExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;

    // The GUI entry is null when the processor has no editor, so the host never sees the GUI
    // extension.
    const struct
    {
        const char* id;
        const void* extension;
    } offered[] = {
        { clapabi::extState, &stateExtension },
        { clapabi::extRender, &renderExtension },
        { clapabi::extTrackInfo, &trackInfoExtension },
        { clapabi::extLatency, &latencyExtension },
        { clapabi::extAudioPorts, &audioPortsExtension },
        { clapabi::extParams, &paramsExtension },
        { clapabi::extNotePorts, &notePortsExtension },
        { clapabi::extNoteName, &noteNameExtension },
        { clapabi::extTimerSupport, &timerSupportExtension },
        { clapabi::extGui, processor->hasEditor() ? &guiExtension : nullptr },
        { clapabi::extTail, &tailExtension },
    };

    // An id not in the table gets null.
    for (const auto& entry : offered)
        if (std::strcmp (id, entry.id) == 0)
            return entry.extension;

    return nullptr;
}

//==============================================================================
bool ClapPlugin::cInit (const clapabi::clap_plugin* p) { return from (p).init(); }
// Deletes the instance made in create; the destructor closes the GUI and deactivates first.
void ClapPlugin::cDestroy (const clapabi::clap_plugin* p) { delete &from (p); }

bool ClapPlugin::cActivate (const clapabi::clap_plugin* p, double sampleRate, std::uint32_t, std::uint32_t maxFrames)
{
    return from (p).activate (sampleRate, maxFrames);
}

void ClapPlugin::cDeactivate (const clapabi::clap_plugin* p) { from (p).deactivate(); }

bool ClapPlugin::cStartProcessing (const clapabi::clap_plugin* p)
{
    auto& self = from (p);

    // Processing can start only after a successful activate.
    if (! self.active)
        return false;

    self.processing = true;
    return true;
}

void ClapPlugin::cStopProcessing (const clapabi::clap_plugin* p) { from (p).processing = false; }
// Forwards the host's reset directly to the processor.
void ClapPlugin::cReset (const clapabi::clap_plugin* p) { from (p).processor->reset(); }

std::int32_t ClapPlugin::cProcess (const clapabi::clap_plugin* p, const clapabi::clap_process* process)
{
    return process != nullptr ? from (p).process (*process) : clapabi::processError;
}

const void* ClapPlugin::cGetExtension (const clapabi::clap_plugin* p, const char* id) { return from (p).getExtension (id); }
// The main-thread callback has nothing to do.
void ClapPlugin::cOnMainThread (const clapabi::clap_plugin*) {}

//==============================================================================
const clapabi::clap_plugin_state ClapPlugin::stateExtension {
    [] (const clapabi::clap_plugin* p, const clapabi::clap_ostream* stream) { return stream != nullptr && from (p).saveState (*stream); },
    [] (const clapabi::clap_plugin* p, const clapabi::clap_istream* stream) { return stream != nullptr && from (p).loadState (*stream); }
};

// The first entry reports no hard realtime requirement; set accepts only the realtime and offline
// modes and sets JUCE's non-realtime flag from them.
const clapabi::clap_plugin_render ClapPlugin::renderExtension {
    [] (const clapabi::clap_plugin*) { return false; },
    [] (const clapabi::clap_plugin* p, std::int32_t mode)
    {
        if (mode != clapabi::renderRealtime && mode != clapabi::renderOffline)
            return false;

        from (p).processor->setNonRealtime (mode == clapabi::renderOffline);
        return true;
    }
};

// The processor doesn't use the track's name or colour; the notification is
// accepted and nothing more.
const clapabi::clap_plugin_track_info ClapPlugin::trackInfoExtension {
    [] (const clapabi::clap_plugin*) {}
};

// A negative latency is reported as 0.
const clapabi::clap_plugin_latency ClapPlugin::latencyExtension {
    [] (const clapabi::clap_plugin* p) { return (std::uint32_t) std::max (0, from (p).processor->getLatencySamples()); }
};

const clapabi::clap_plugin_tail ClapPlugin::tailExtension {
    [] (const clapabi::clap_plugin* p)
    {
        const auto& self = from (p);
        // When activate hasn't set a rate, the processor's own rate is used. Example: a 2 s tail
        // at 48000 Hz is 96000 samples.
        const double rate = self.sampleRate > 0.0 ? self.sampleRate : self.processor->getSampleRate();
        const double samples = self.processor->getTailLengthSeconds() * rate;

        // Also catches NaN, since every comparison with NaN is false.
        if (! (samples > 0.0))
            return (std::uint32_t) 0;

        if (samples >= (double) std::numeric_limits<std::uint32_t>::max())
            return std::numeric_limits<std::uint32_t>::max();

        return (std::uint32_t) samples;
    }
};

// At most one port per direction, whatever the processor's bus count, and the only valid index is
// 0.
const clapabi::clap_plugin_audio_ports ClapPlugin::audioPortsExtension {
    [] (const clapabi::clap_plugin* p, bool isInput) { return (std::uint32_t) std::min (1, from (p).processor->getBusCount (isInput)); },
    [] (const clapabi::clap_plugin* p, std::uint32_t index, bool isInput, clapabi::clap_audio_port_info* info)
    {
        auto& self = from (p);
        auto* bus = self.processor->getBus (isInput, 0);

        if (index != 0 || info == nullptr || bus == nullptr)
            return false;

        // The channel count comes from the bus's last enabled layout; port_type is stereo for 2,
        // mono for 1 and null for any other count.
        const int channels = bus->getLastEnabledLayout().size();
        info->id = 0;
        copyString (info->name, sizeof (info->name), bus->getName());
        info->flags = clapabi::audioPortIsMain;
        info->channel_count = (std::uint32_t) channels;
        info->port_type = channels == 2 ? clapabi::portStereo : (channels == 1 ? "mono" : nullptr);
        info->in_place_pair = 0;
        return true;
    }
};

const clapabi::clap_plugin_params ClapPlugin::paramsExtension {
    [] (const clapabi::clap_plugin* p) { return (std::uint32_t) from (p).parameters.size(); },
    [] (const clapabi::clap_plugin* p, std::uint32_t index, clapabi::clap_param_info* info)
    {
        const auto& self = from (p);

        if (info == nullptr || index >= self.parameters.size())
            return false;

        const auto& entry = self.parameters[index];
        auto* parameter = entry.parameter;

        // Zeroed first, so every field not set below, module path included, is empty.
        std::memset (info, 0, sizeof (*info));
        info->id = entry.id;
        // Every parameter is automatable; boolean ones are also stepped.
        info->flags = clapabi::paramIsAutomatable | (parameter->isBoolean() ? clapabi::paramIsStepped : 0u);
        info->cookie = parameter;
        copyString (info->name, sizeof (info->name), parameter->getName (clapabi::nameSize));
        // Values cross the ABI in JUCE's normalised 0–1 range, which the value, text and event
        // handlers also use.
        info->min_value = 0.0;
        info->max_value = 1.0;
        info->default_value = parameter->getDefaultValue();
        return true;
    },
    [] (const clapabi::clap_plugin* p, clapabi::clap_id id, double* value)
    {
        const auto* entry = from (p).findParameter (id);

        if (entry == nullptr || value == nullptr)
            return false;

        *value = entry->parameter->getValue();
        return true;
    },
    [] (const clapabi::clap_plugin* p, clapabi::clap_id id, double value, char* buffer, std::uint32_t capacity)
    {
        const auto* entry = from (p).findParameter (id);

        if (entry == nullptr || buffer == nullptr || capacity == 0)
            return false;

        // The text length is capped at capacity minus one and at 1024 characters.
        const auto text = entry->parameter->getText ((float) juce::jlimit (0.0, 1.0, value), (int) std::min<std::uint32_t> (capacity - 1, 1024));
        copyString (buffer, capacity, text);
        return true;
    },
    [] (const clapabi::clap_plugin* p, clapabi::clap_id id, const char* text, double* value)
    {
        const auto* entry = from (p).findParameter (id);

        if (entry == nullptr || text == nullptr || value == nullptr)
            return false;

        *value = juce::jlimit (0.0, 1.0, (double) entry->parameter->getValueForText (juce::String::fromUTF8 (text)));
        return true;
    },
    [] (const clapabi::clap_plugin* p, const clapabi::clap_input_events* in, const clapabi::clap_output_events* out)
    {
        auto& self = from (p);

        // Flush applies the host's parameter events, then sends the queued JUCE-side changes to
        // the host.
        if (in != nullptr && in->size != nullptr && in->get != nullptr)
        {
            const auto count = in->size (in);

            for (std::uint32_t i = 0; i < count; ++i)
                if (const auto* header = in->get (in, i); header != nullptr && isCoreEvent (*header) && header->type == clapabi::eventParamValue)
                    if (const auto* event = eventAs<clapabi::clap_event_param_value> (*header))
                        self.applyParameterEvent (*event);
        }

        self.sendQueuedChanges (out);
    }
};

const clapabi::clap_plugin_note_ports ClapPlugin::notePortsExtension {
    [] (const clapabi::clap_plugin* p, bool isInput)
    {
        const auto& owner = *from (p).processor;
        // One note port in a direction only if the processor accepts or produces MIDI there.
        return (std::uint32_t) ((isInput ? owner.acceptsMidi() : owner.producesMidi()) ? 1 : 0);
    },
    [] (const clapabi::clap_plugin* p, std::uint32_t index, bool isInput, clapabi::clap_note_port_info* info)
    {
        const auto& owner = *from (p).processor;

        if (index != 0 || info == nullptr || ! (isInput ? owner.acceptsMidi() : owner.producesMidi()))
            return false;

        info->id = 0;
        // MIDI is the only dialect offered.
        info->supported_dialects = clapabi::noteDialectMidi;
        info->preferred_dialect = clapabi::noteDialectMidi;
        copyString (info->name, sizeof (info->name), isInput ? "MIDI In" : "MIDI Out");
        return true;
    }
};

const clapabi::clap_plugin_note_name ClapPlugin::noteNameExtension {
    [] (const clapabi::clap_plugin*) { return (std::uint32_t) 0; },
    [] (const clapabi::clap_plugin*, std::uint32_t, clapabi::clap_note_name*) { return false; }
};

const clapabi::clap_plugin_timer_support ClapPlugin::timerSupportExtension {
    [] (const clapabi::clap_plugin* p, clapabi::clap_id timerId)
    {
        auto& self = from (p);

        // Only the GUI's own timer does anything; other ids are ignored.
        if (self.gui != nullptr && timerId == self.guiTimer)
            self.gui->dispatchPendingMessages();
    }
};

const clapabi::clap_plugin_gui ClapPlugin::guiExtension {
    [] (const clapabi::clap_plugin*, const char* api, bool isFloating)
    {
        // Gives the same answer as the api test in guiCreate.
        return ! isFloating && api != nullptr && std::strcmp (api, nativeWindowApi) == 0;
    },
    [] (const clapabi::clap_plugin*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;

        *api = nativeWindowApi;
        *isFloating = false;
        return true;
    },
    [] (const clapabi::clap_plugin* p, const char* api, bool isFloating) { return from (p).guiCreate (api, isFloating); },
    [] (const clapabi::clap_plugin* p) { from (p).guiDestroy(); },
    // JUCE takes the scale from the desktop itself.
    [] (const clapabi::clap_plugin*, double) { return false; },
    [] (const clapabi::clap_plugin* p, std::uint32_t* width, std::uint32_t* height)
    {
        auto& self = from (p);
        // Each GUI call fails when no window has been created or a pointer argument is null.
        return self.gui != nullptr && width != nullptr && height != nullptr && self.gui->getSize (*width, *height);
    },
    [] (const clapabi::clap_plugin* p)
    {
        auto& self = from (p);
        return self.gui != nullptr && self.gui->canResize();
    },
    [] (const clapabi::clap_plugin* p, clapabi::clap_gui_resize_hints* hints)
    {
        auto& self = from (p);
        return self.gui != nullptr && hints != nullptr && self.gui->getResizeHints (*hints);
    },
    [] (const clapabi::clap_plugin* p, std::uint32_t* width, std::uint32_t* height)
    {
        auto& self = from (p);
        return self.gui != nullptr && width != nullptr && height != nullptr && self.gui->adjustSize (*width, *height);
    },
    [] (const clapabi::clap_plugin* p, std::uint32_t width, std::uint32_t height)
    {
        auto& self = from (p);
        return self.gui != nullptr && self.gui->setSize (width, height);
    },
    [] (const clapabi::clap_plugin* p, const clapabi::clap_window* window)
    {
        auto& self = from (p);

        // The window must use the same API the GUI was created for.
        if (self.gui == nullptr || window == nullptr || window->api == nullptr
            || std::strcmp (window->api, nativeWindowApi) != 0)
            return false;

       #if JUCE_WINDOWS
        return self.gui->setParent (window->win32);
       #else
        // The X11 window id is an integer; it reaches JUCE carried in a void*.
        return self.gui->setParent (reinterpret_cast<void*> (static_cast<std::uintptr_t> (window->x11)));
       #endif
    },
    // Embedded only: there is no floating window to keep above another.
    [] (const clapabi::clap_plugin*, const clapabi::clap_window*) { return false; },
    [] (const clapabi::clap_plugin*, const char*) {},
    [] (const clapabi::clap_plugin* p)
    {
        auto& self = from (p);
        return self.gui != nullptr && self.gui->show();
    },
    [] (const clapabi::clap_plugin* p)
    {
        auto& self = from (p);
        return self.gui != nullptr && self.gui->hide();
    }
};
