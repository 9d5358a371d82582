/*
 * Declares the processor whose processBlock drives the sub generator, the bass-reduction filter
 * and the visualizer, together with the feed through which the generator reaches the waveform
 * capture. The block loop's parameters are cached as atomic pointers, and the output gain is
 * cached as its last setting and result.
 */
#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

#include "display/Visualizer.h"
#include "engine/BassReductionFilter.h"
#include "engine/SubGenerator.h"

class DravoneAudioProcessor : public juce::AudioProcessor
{
public:
    DravoneAudioProcessor();
    ~DravoneAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Host texts of the two parameters whose texts are our own.
    static juce::String bassReduceStringFromValue (float value, int maximumLength);
    static float bassReduceValueFromString (const juce::String& text);
    static juce::String driveStringFromValue (float value, int maximumLength);
    static float driveValueFromString (const juce::String& text);

    // Handed to the sub generator once per chunk: forwards each sample's
    // detector level and sub value to the waveform capture, but only when the
    // editor was open as the chunk began.
    struct waveformCaptureFeed
    {
        DravoneAudioProcessor* processor = nullptr;
        bool editorOpen = false;

        // The generator calls this per sample; the check keeps capture writes off while the editor
        // is closed, and processor must be set whenever editorOpen is true.
        void operator() (float inputLevel, float subSample) const noexcept
        {
            if (editorOpen)
                processor->visualizer.capture.push (inputLevel, subSample);
        }
    };

    SubGenerator subGenerator;
    // It is atomic so another thread may change it while processBlock reads it once per chunk.
    std::atomic<bool> editorOpen { false };
    bool tooltipsEnabled = false;
    juce::AudioProcessorValueTreeState parameters;
    Visualizer visualizer;
    // This buffer has one channel, and its length sets the chunk size; it is empty until
    // prepareToPlay, and in that case processBlock passes audio through untouched.
    juce::AudioBuffer<float> subBuffer;
    BassReductionFilter bassReduction;

private:
    float outputGainFor (float outputDb) noexcept;
    static void mix (float* channel, const float* sub, int numSamples, float originalLevel, float outputGain) noexcept;

    // The block loop's parameters, looked up once.
    const std::atomic<float>* dryValue;
    const std::atomic<float>* outputValue;
    const std::atomic<float>* bassReduceValue;
    const std::atomic<float>* bassFrequencyValue;

    // outputGainFor's cache: the last output setting in dB, the gain it gave, and whether either
    // holds a real result yet.
    float lastOutputDb = 0.0f;
    float lastOutputGain = 1.0f;
    bool outputGainKnown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravoneAudioProcessor)
};
