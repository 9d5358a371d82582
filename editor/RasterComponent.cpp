#include "editor/RasterComponent.h"

#include "engine/DravoneAudioProcessor.h"

RasterComponent::RasterComponent (DravoneAudioProcessor& p)
    : processor (p),
      midiButton ("MIDI", DisplayModeButton::midiIcon),
      waveformButton ("Waveform", DisplayModeButton::waveformIcon),
      spectrumButton ("Spectrum", DisplayModeButton::spectrumIcon),
      tooltipsButton ("Tooltips", DisplayModeButton::tooltipsIcon)
{
}

RasterComponent::~RasterComponent() = default;

void RasterComponent::paint (juce::Graphics&) {}
void RasterComponent::resized() {}
void RasterComponent::timerCallback() {}
void RasterComponent::layoutControl (int, juce::Rectangle<int>) {}
void RasterComponent::setTooltipsEnabled (bool) {}
void RasterComponent::drawSection (juce::Graphics&, juce::Rectangle<float>, const juce::String&) {}
void RasterComponent::showWaveform() {}
void RasterComponent::showSpectrum() {}
void RasterComponent::toggleTooltips() {}
void RasterComponent::beginThresholdGesture() {}
void RasterComponent::endThresholdGesture() {}
void RasterComponent::setThresholdFromDisplay (float) {}
