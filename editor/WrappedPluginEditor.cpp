#include "editor/WrappedPluginEditor.h"

#include "engine/DravoneAudioProcessor.h"

WrappedPluginEditor::WrappedPluginEditor (DravoneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), raster (p)
{
    addAndMakeVisible (raster);
    setSize (RasterComponent::designWidth, RasterComponent::designHeight);
}

WrappedPluginEditor::~WrappedPluginEditor() = default;

juce::PropertiesFile::Options WrappedPluginEditor::settingsOptions()
{
    return {};
}

void WrappedPluginEditor::resized()
{
    raster.setBounds (0, 0, RasterComponent::designWidth, RasterComponent::designHeight);
}
