/*
 * Checks the resizable editor that wraps the processor's view, with each test inside a
 * ScopedSettingsHome so that settings go to a throwaway folder. An editor reads a stored scale
 * when it opens and sizes itself to the 1060x666 design size times that scale, kept between 0.8x
 * and 2x. Its raster child keeps the design bounds and is scaled by the window's width, and the
 * editor writes the scale back when it is destroyed. The tests write or damage the settings file
 * before an editor opens and read it after one closes. Later tests cover partial repaints, the
 * file's location and format, and unreadable files or unwritable folders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "ImageProbe.h"
#include "editor/WrappedPluginEditor.h"
#include "engine/DravoneAudioProcessor.h"

namespace
{
    // Points HOME and XDG_CONFIG_HOME at a fresh temporary folder while it
    // lives, so that no test reads or writes the real settings file.
    class ScopedSettingsHome
    {
    public:
        // When setConfigHome is false, XDG_CONFIG_HOME is removed instead, so the expected path
        // becomes .config under the fake home, as SettingsLiveInTheApplicationDataFolder checks.
        explicit ScopedSettingsHome (bool setConfigHome = true)
            : previousHome (read ("HOME")), previousConfigHome (read ("XDG_CONFIG_HOME"))
        {
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

            if (setConfigHome)
                ::setenv ("XDG_CONFIG_HOME", configHome().getFullPathName().toRawUTF8(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
        }

        ~ScopedSettingsHome()
        {
            // The old values go back before the folder is removed, so a later test never sees HOME
            // pointing at a deleted path.
            restore ("HOME", previousHome);
            restore ("XDG_CONFIG_HOME", previousConfigHome);
            // Some tests leave a folder at mode 0555 or a file at mode 0, so write access is given
            // back recursively first for the delete to go through.
            home.setReadOnly (false, true);
            home.deleteRecursively();
        }

        // Copying is refused because each copy would restore the variables and delete the same
        // folder in its own destructor.
        ScopedSettingsHome (const ScopedSettingsHome&) = delete;
        ScopedSettingsHome& operator= (const ScopedSettingsHome&) = delete;

        // Deliberately not where JUCE would put it by itself (straight in home).
        juce::File configHome() const { return home.getChildFile ("xdg-config"); }
        // This is the path the editor's options are expected to produce under XDG_CONFIG_HOME;
        // tests read it through storedScaleText and check that it exists.
        juce::File settingsFile() const { return configHome().getChildFile ("com.velmorant/dravone-v2.settings"); }

        // It is public so that tests can build paths under the fake home themselves.
        const juce::File home { juce::File::createTempFile ("dravone-home") };

    private:
        // Returns nullopt for an unset variable, which keeps unset apart from set-but-empty so
        // that restore puts back exactly the old state.
        static std::optional<std::string> read (const char* name)
        {
            if (const char* value = std::getenv (name))
                return std::string (value);
            return std::nullopt;
        }

        static void restore (const char* name, const std::optional<std::string>& value)
        {
            if (value.has_value())
                ::setenv (name, value->c_str(), 1);
            else
                ::unsetenv (name);
        }

        std::optional<std::string> previousHome, previousConfigHome;
    };

    // Writes the settings file the way the editor's own holder would.
    void storeScale (const juce::var& value)
    {
        // Building the file from the editor's own options makes it target the same path and format
        // that the editor reads; nothing is written until save, which must succeed or the test
        // stops.
        juce::PropertiesFile file (WrappedPluginEditor::settingsOptions());
        file.setValue (WrappedPluginEditor::scaleKey, value);
        ASSERT_TRUE (file.save());
    }

    // Returns nullopt when there is no file or no scale entry, so EXPECT_EQ shows that case apart
    // from a wrong value.
    std::optional<juce::String> storedScaleText (const juce::File& settingsFile)
    {
        if (! settingsFile.existsAsFile())
            return std::nullopt;

        juce::PropertiesFile file (WrappedPluginEditor::settingsOptions());
        if (! file.containsKey (WrappedPluginEditor::scaleKey))
            return std::nullopt;

        return file.getValue (WrappedPluginEditor::scaleKey);
    }

    // The editor's destructor stores the scale, so this both reports the opening size and writes
    // the scale again.
    juce::Rectangle<int> openAndCloseSize (DravoneAudioProcessor& processor)
    {
        WrappedPluginEditor editor (processor);
        return editor.getBounds();
    }

    // Effective user 0 gets past file modes, so the permission tests skip themselves in that case.
    bool runningAsRoot() { return ::geteuid() == 0; }
}

TEST (WrappedPluginEditor, CreateEditorGivesTheScaledWindowAtDesignSize)
{
    // A fresh home has no settings file, so the window opens at scale 1.
    ScopedSettingsHome home;
    DravoneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    auto* wrapped = dynamic_cast<WrappedPluginEditor*> (editor.get());
    ASSERT_NE (wrapped, nullptr);
    EXPECT_EQ (editor->getWidth(), 1060);
    EXPECT_EQ (editor->getHeight(), 666);
    // The raster child keeps the design bounds at any window size; only its transform changes, and
    // at scale 1 there is none.
    EXPECT_EQ (wrapped->raster.getBounds(), juce::Rectangle<int> (0, 0, 1060, 666));
    EXPECT_TRUE (wrapped->raster.getTransform().isIdentity());
    EXPECT_EQ (wrapped->raster.getParentComponent(), editor.get());
    EXPECT_TRUE (wrapped->raster.isVisible());

    EXPECT_TRUE (editor->isResizable());
    EXPECT_NE (editor->resizableCorner, nullptr);

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The minimum of 848x533 is 0.8x the design size (666 x 0.8 = 532.8, rounded to 533), and the
    // maximum of 2120x1332 is exactly 2x.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1060.0 / 666.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 848);
    EXPECT_EQ (constrainer->getMinimumHeight(), 533);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2120);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1332);
}

TEST (WrappedPluginEditor, StoredScaleSetsTheWindowSize)
{
    struct Case
    {
        const char* name;
        std::optional<juce::var> stored;
        int width, height;
    };

    // For example, 1.1 gives 1060 x 1.1 = 1166 and 666 x 1.1 = 732.6, so 733; 1.25 gives 832.5,
    // expected as 832 with the half rounded to even. Text that is not a number, and nan, open at
    // the minimum; inf opens at the maximum.
    const Case cases[] = {
        { "no file",           std::nullopt,       1060,  666 },
        { "0.5, clamped",      juce::var (0.5),     848,  533 },
        { "1.0",               juce::var (1.0),    1060,  666 },
        { "1.1",               juce::var (1.1),    1166,  733 },
        { "1.25, halves even", juce::var (1.25),   1325,  832 },
        { "3.0, clamped",      juce::var (3.0),    2120, 1332 },
        { "not a number",      juce::var ("wide"),  848,  533 },
        { "nan",               juce::var ("nan"),   848,  533 },
        { "infinity",          juce::var ("inf"),  2120, 1332 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        // Each case gets a new home, so one case's file never reaches the next.
        ScopedSettingsHome home;
        if (tc.stored.has_value())
            storeScale (*tc.stored);

        DravoneAudioProcessor processor;
        {
            WrappedPluginEditor editor (processor);
            EXPECT_EQ (editor.getWidth(), tc.width);
            EXPECT_EQ (editor.getHeight(), tc.height);

            // The expected transform comes from the width alone, as a float: 848 gives 0.8 and
            // 2120 gives 2.
            const auto scale = (float) tc.width / 1060.0f;
            EXPECT_EQ (editor.raster.getTransform(), juce::AffineTransform::scale (scale));
            EXPECT_EQ (editor.raster.getBounds(), juce::Rectangle<int> (0, 0, 1060, 666));
        }

        // Closing writes back the scale the window had, so the next one opens
        // at the same size.
        ASSERT_TRUE (home.settingsFile().existsAsFile());
        // The stored text is the float scale widened to double and printed, so for 1166 it is the
        // text of (double) (1166.0f / 1060.0f), not of 1.1 as a double.
        EXPECT_EQ (storedScaleText (home.settingsFile()), juce::var ((double) ((float) tc.width / 1060.0f)).toString());
        // Opening again from the stored value must give the same rectangle, so no case grows or
        // shrinks across a reopen.
        EXPECT_EQ (openAndCloseSize (processor), juce::Rectangle<int> (0, 0, tc.width, tc.height));
    }
}

TEST (WrappedPluginEditor, AResizedWindowIsRememberedFromTheFirstRunOn)
{
    ScopedSettingsHome home;
    DravoneAudioProcessor processor;
    // There is no file before the first window, so the size set below must be saved even though
    // nothing was ever read.
    ASSERT_FALSE (home.settingsFile().exists());

    {
        WrappedPluginEditor editor (processor);
        editor.setSize (1325, 832);
        EXPECT_EQ (editor.raster.getTransform(), juce::AffineTransform::scale (1.25f));
    }

    // 1325 / 1060 is exactly 1.25, so the stored text is short.
    EXPECT_EQ (storedScaleText (home.settingsFile()), juce::String ("1.25"));
    EXPECT_EQ (openAndCloseSize (processor).getWidth(), 1325);

    // Another instance reads the same file.
    DravoneAudioProcessor other;
    // The scale lives in a per-user file rather than in the processor, so a second processor opens
    // at the same width.
    EXPECT_EQ (openAndCloseSize (other).getWidth(), 1325);
}

TEST (WrappedPluginEditor, ReopeningNeverDrifts)
{
    ScopedSettingsHome home;
    DravoneAudioProcessor processor;
    // Keeps the height on the design ratio, rounded: 1166 gives 732.6, so 733.
    const auto heightFor = [] (int width) { return juce::roundToInt (width * 666.0 / 1060.0); };

    // Every width: the text that the window stores reads back as that width.
    {
        WrappedPluginEditor editor (processor);

        // All 1273 widths from 848 to 2120 go through one open window; the in-memory settings are
        // read after each resize without closing.
        for (int width = 848; width <= 2120; ++width)
        {
            editor.setSize (width, heightFor (width));
            const auto stored = editor.settings.getUserSettings()->getValue (WrappedPluginEditor::scaleKey).getDoubleValue();
            // The stored scale times 1060, rounded, must give the width back; width 849 stores
            // about 0.80094, and 1060 x 0.80094 rounds to 849.
            ASSERT_EQ (juce::roundToInt (1060.0 * stored), width);
        }
    }

    // Through real windows for a spread of widths, both ends included (a
    // window costs a few milliseconds; all 1273 would make a slow test).
    for (int width = 848; width <= 2120; width += 53)
    {
        {
            // Steps of 53 from 848 reach 2120 after 24 steps, so 25 windows cover both ends.
            WrappedPluginEditor editor (processor);
            editor.setSize (width, heightFor (width));
        }

        WrappedPluginEditor reopened (processor);
        ASSERT_EQ (reopened.getWidth(), width);
        // The expected height is 666 times the float scale that was stored, rounded.
        ASSERT_EQ (reopened.getHeight(), juce::roundToInt (666.0 * (double) ((float) width / 1060.0f)));
    }
}

TEST (WrappedPluginEditor, HeightOffTheRatioScalesByTheWidthAlone)
{
    ScopedSettingsHome home;
    DravoneAudioProcessor processor;
    WrappedPluginEditor editor (processor);

    // 600 is below the 733 that the ratio gives for this width; the transform still uses 1166/1060
    // and the raster keeps its design bounds.
    editor.setSize (1166, 600);
    EXPECT_EQ (editor.raster.getTransform(), juce::AffineTransform::scale (1166.0f / 1060.0f));
    EXPECT_EQ (editor.raster.getBounds(), juce::Rectangle<int> (0, 0, 1060, 666));
}

TEST (WrappedPluginEditor, TickRepaintsLeaveTheWindowAsAWholeRepaintDrawsIt)
{
    // Each tick repaints the display's area of the window, background
    // included: those pixels must come out as the whole window's do, or the
    // display's surroundings would flicker between two versions.
    ScopedSettingsHome home;
    DravoneAudioProcessor processor;
    WrappedPluginEditor editor (processor);
    // The display belongs to the processor and sits inside the editor; its bounds are mapped into
    // the editor's pixels below.
    auto& display = processor.visualizer;

    for (const int width : { 1060, 1325, 2120, 1166, 848 })
    {
        SCOPED_TRACE (width);
        // Five widths, both limits included, all on the design ratio.
        editor.setSize (width, juce::roundToInt (width * 666.0 / 1060.0));

        juce::Image whole (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (whole);
            editor.paintEntireComponent (g, false);
        }
        // Each full paint is saved as an image for inspection, named by its width.
        ImageProbe::saveArtefact (whole, "editor-" + juce::String (width) + "-wide.png");

        // The display's area, in the window's pixels, as a repaint of the
        // display marks it.
        const auto area = editor.getLocalArea (&display, display.getLocalBounds());
        // The area must lie inside the image, or the clip and the pixel comparison below would not
        // cover it.
        ASSERT_TRUE (whole.getBounds().contains (area));

        auto repainted = whole.createCopy();
        // Filling the area with magenta first makes any pixel that the clipped paint fails to
        // cover show up as a difference.
        repainted.clear (area, juce::Colours::magenta);
        {
            juce::Graphics g (repainted);
            // Only pixels inside the area get painted, as in a repaint of the display alone.
            g.reduceClipRegion (area);
            editor.paintEntireComponent (g, false);
        }

        int differing = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (repainted.getPixelAt (x, y) != whole.getPixelAt (x, y))
                    ++differing;

        // Any differing pixel, whether left magenta or drawn differently under the clip, fails
        // that width.
        EXPECT_EQ (differing, 0);
    }
}

TEST (WrappedPluginEditor, SettingsLiveInTheApplicationDataFolder)
{
    for (const bool withConfigHome : { true, false })
    {
        SCOPED_TRACE (withConfigHome ? "XDG_CONFIG_HOME set" : "XDG_CONFIG_HOME unset");
        ScopedSettingsHome home (withConfigHome);
        // With XDG_CONFIG_HOME set, the file must be under it; with it unset, the file must be
        // under .config in the fake home.
        const auto expected = withConfigHome ? home.settingsFile()
                                             : home.home.getChildFile (".config/com.velmorant/dravone-v2.settings");

        DravoneAudioProcessor processor;
        // Opening and closing one window is what creates the file.
        openAndCloseSize (processor);

        ASSERT_TRUE (expected.existsAsFile());
        // Rules out the file being placed straight in the home folder.
        EXPECT_FALSE (home.home.getChildFile ("com.velmorant").exists()) << "not straight in the home folder";

        // JUCE's binary property format, not its XML one.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (expected.loadFileAsData (bytes));
        ASSERT_GE (bytes.getSize(), 4u);
        // Only the four leading bytes are compared.
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), 4), "PROP");
    }
}

namespace
{
    // Writes a good file holding 1.25, lets `spoil` damage it, then opens a
    // window: design size, and the size it is left at is remembered again.
    void expectDesignSizeAndRecovery (const std::function<void (const juce::File&)>& spoil)
    {
        // storeScale writes a good file at 1.25 first, so each spoil function has a real file to
        // damage or remove.
        ScopedSettingsHome home;
        storeScale (1.25);
        spoil (home.settingsFile());

        DravoneAudioProcessor processor;
        {
            WrappedPluginEditor editor (processor);
            // A bad file must give the design size, neither 1.25 nor the minimum.
            EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1060, 666));
            editor.setSize (1166, 733);
        }

        // The resize to 1166 must be saved over the bad file, so the next window opens at 1166.
        EXPECT_EQ (openAndCloseSize (processor).getWidth(), 1166);
    }
}

TEST (WrappedPluginEditor, BadSettingsFilesOpenAtDesignSizeAndRecover)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> spoil;
    };

    // Each lambda damages the good file a different way; truncated drops its last three bytes.
    const Case cases[] = {
        { "missing", [] (const juce::File& f) { f.deleteFile(); } },
        { "empty", [] (const juce::File& f) { f.replaceWithData ("", 0); } },
        { "truncated", [] (const juce::File& f)
          {
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              f.replaceWithData (bytes.getData(), bytes.getSize() - 3);
          } },
        { "XML of another kind", [] (const juce::File& f) { f.replaceWithText ("<?xml version=\"1.0\"?>\n<SETTINGS v2ScaleFactor=\"1.25\"/>\n"); } },
        { "random bytes", [] (const juce::File& f)
          {
              // The fixed seed 7 gives the same 4096 bytes on every run, so a failure repeats.
              juce::Random random (7);
              juce::MemoryBlock bytes (4096);
              for (size_t i = 0; i < bytes.getSize(); ++i)
                  bytes[i] = (char) random.nextInt (256);
              f.replaceWithData (bytes.getData(), bytes.getSize());
          } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        expectDesignSizeAndRecovery (tc.spoil);
    }
}

TEST (WrappedPluginEditor, UnreadableSettingsFileOpensAtDesignSizeAndRecovers)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root reads any file";

    // Mode 0 takes away all access to the file, while its folder stays writable, so the later
    // resize is expected to be saved.
    expectDesignSizeAndRecovery ([] (const juce::File& f) { ::chmod (f.getFullPathName().toRawUTF8(), 0); });
}

TEST (WrappedPluginEditor, UnwritableFolderKeepsWhatTheFileHolds)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root writes into any folder";

    ScopedSettingsHome home;
    // A scale of 1.1 gives 1166 wide.
    storeScale (1.1);
    const auto folder = home.settingsFile().getParentDirectory();
    // Mode 0555 lets the folder be read and entered but not written.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    DravoneAudioProcessor processor;
    {
        WrappedPluginEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 1166);
        editor.setSize (1325, 832);
    }

    // The 1325 resize was not stored and the old 1.1 stays, so the next window opens at 1166.
    EXPECT_EQ (openAndCloseSize (processor).getWidth(), 1166);
}
