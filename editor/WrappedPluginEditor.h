#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/RasterComponent.h"

class DravoneAudioProcessor;

// The plug-in window: the raster component at design size, scaled uniformly
// to the window's width. The window keeps the design's aspect ratio, and the
// last scale is stored for the next window of any instance and format.
class WrappedPluginEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr double aspectRatio = (double) RasterComponent::designWidth / (double) RasterComponent::designHeight;
    static constexpr int minimumWidth = 848;
    static constexpr int minimumHeight = 533;
    static constexpr int maximumWidth = 2120;
    static constexpr int maximumHeight = 1332;
    static constexpr double minimumScale = 0.8;
    static constexpr double maximumScale = 2.0;
    static constexpr const char* scaleKey = "v2ScaleFactor";

    explicit WrappedPluginEditor (DravoneAudioProcessor& processor);
    ~WrappedPluginEditor() override;

    void resized() override;

    // Where the settings live; the same options for every editor.
    static juce::PropertiesFile::Options settingsOptions();

    RasterComponent raster;
    juce::ApplicationProperties settings;

private:
    JUCE_DECLARE_NON_COPYABLE (WrappedPluginEditor)
};
