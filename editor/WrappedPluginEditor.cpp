#include "editor/WrappedPluginEditor.h"

#include "engine/DravoneAudioProcessor.h"

namespace
{
    constexpr double defaultScale = 1.0;
    constexpr int millisecondsBeforeSaving = 3000;

    // Settings belong in the application-data folder. JUCE 7.0.5 on Linux puts
    // the folder straight into the home folder and reads XDG_CONFIG_HOME only
    // from user-dirs.dirs, where it never is; so we find the folder ourselves
    // and hand it to JUCE relative to the home folder.
   #if JUCE_LINUX || JUCE_BSD
    juce::File applicationDataFolder()
    {
        const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

        if (configHome.startsWithChar ('/'))
            return juce::File (configHome);

        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }
   #endif
}

WrappedPluginEditor::WrappedPluginEditor (DravoneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), raster (p)
{
    addAndMakeVisible (raster);
    settings.setStorageParameters (settingsOptions());

    setResizable (true, true);

    if (auto* sizeConstrainer = getConstrainer())
    {
        sizeConstrainer->setFixedAspectRatio (aspectRatio);
        sizeConstrainer->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    }

    double scale = defaultScale;

    if (auto* userSettings = settings.getUserSettings())
    {
        const double stored = userSettings->getDoubleValue (scaleKey, defaultScale);

        // Written so that a stored "nan" reads like any other text that is no
        // number: as the smallest scale, not as a window of undefined size.
        scale = stored >= minimumScale ? juce::jmin (stored, maximumScale) : minimumScale;
    }

    setSize (juce::roundToInt (RasterComponent::designWidth * scale),
             juce::roundToInt (RasterComponent::designHeight * scale));
}

WrappedPluginEditor::~WrappedPluginEditor() = default;

juce::PropertiesFile::Options WrappedPluginEditor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "dravone-v2";
    options.filenameSuffix = "settings";
    options.folderName = "com.velmorant";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = applicationDataFolder().getChildFile (options.folderName)
                                                .getRelativePathFrom (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
   #endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    options.processLock = nullptr;
    return options;
}

void WrappedPluginEditor::resized()
{
    const float scale = (float) getWidth() / (float) RasterComponent::designWidth;

    raster.setTransform (juce::AffineTransform::scale (scale));
    raster.setBounds (0, 0, RasterComponent::designWidth, RasterComponent::designHeight);

    // The holder has a user file as soon as it is configured, even before that
    // file is on disk: the first save creates it, so the scale is remembered
    // from the first window on.
    if (auto* userSettings = settings.getUserSettings())
        userSettings->setValue (scaleKey, (double) scale);
}
