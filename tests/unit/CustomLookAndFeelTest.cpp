#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "editor/CustomLookAndFeel.h"
#include "unit/ImageProbe.h"

using ImageProbe::maxChannelDifference;
using ImageProbe::maxColourDifference;

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // The editor's knobs: 280.8 degrees, open at the bottom.
    const float startAngle = 1.22f * pi;
    const float endAngle = 2.78f * pi;

    const juce::Colour tickColour { 0xff6a7c88 };
    const juce::Colour trackColour { 0xff070d12 };
    const juce::Colour accent { 0xff71d9e9 };
    const juce::Colour shadow { juce::Colours::black.withAlpha ((juce::uint8) 0x99) };

    juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
    {
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    struct KnobFlags
    {
        bool compact = false;
        bool centreOrigin = false;
        bool hideValueTrack = false;
        bool shapeSymbols = false;
    };

    void setFlags (juce::Slider& slider, KnobFlags flags)
    {
        auto& p = slider.getProperties();
        p.set ("compactControl", flags.compact);
        p.set ("centreOriginTrack", flags.centreOrigin);
        p.set ("hideValueTrack", flags.hideValueTrack);
        p.set ("shapeSymbols", flags.shapeSymbols);
    }

    std::unique_ptr<juce::Slider> makeKnob (double minimum, double maximum, double value)
    {
        auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider->setRange (minimum, maximum);
        slider->setRotaryParameters (startAngle, endAngle, true);
        slider->setValue (value, juce::dontSendNotification);
        return slider;
    }

    juce::Image renderKnob (CustomLookAndFeel& look, juce::Slider& slider, int width, int height)
    {
        auto image = ImageProbe::filledImage (width, height);
        juce::Graphics g (image);
        const auto pos = (float) slider.valueToProportionOfLength (slider.getValue());
        look.drawRotarySlider (g, 0, 0, width, height, pos, startAngle, endAngle, slider);
        return image;
    }

    // A transparent image's pixel that something drew into with at least
    // the given coverage.
    bool inked (juce::Colour pixel, int minimumAlpha = 60) { return pixel.getAlpha() >= minimumAlpha; }

    // On the knob's ring the value arc is the only bright thing; the bare
    // track, with or without the faint glow, stays dark.
    bool isValueArc (juce::Colour pixel) { return pixel.getGreen() > 150; }
    bool isBareTrack (juce::Colour pixel) { return pixel.getAlpha() == 255 && pixel.getGreen() < 60; }
}

TEST (CustomLookAndFeel, PaletteAndColourIds)
{
    CustomLookAndFeel look;
    EXPECT_EQ (look.backgroundColour, juce::Colour (0xff151e24));
    EXPECT_EQ (look.textColour, juce::Colour (0xffd6e4ec));
    EXPECT_EQ (look.accentColour, juce::Colour (0xff71d9e9));

    struct Case { int id; juce::uint32 argb; };
    const Case cases[] = {
        { juce::TooltipWindow::backgroundColourId, 0xff202c35 },
        { juce::TooltipWindow::textColourId, 0xffd6e4ec },
        { juce::TooltipWindow::outlineColourId, 0xff526b79 },
        { juce::Label::textColourId, 0xffd6e4ec },
        { juce::Slider::textBoxTextColourId, 0xffd6e4ec },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::TextEditor::backgroundColourId, 0xff0b1218 },
        { juce::TextEditor::textColourId, 0xffd6e4ec },
        { juce::TextEditor::highlightColourId, 0xff245769 },
        { juce::ComboBox::backgroundColourId, 0xff0b161d },
        { juce::ComboBox::textColourId, 0xff71d9e9 },
        { juce::ComboBox::outlineColourId, 0xff455762 },
        { juce::ComboBox::arrowColourId, 0xff71d9e9 },
        { juce::PopupMenu::backgroundColourId, 0xff151e24 },
        { juce::PopupMenu::textColourId, 0xffd6e4ec },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff2c5260 },
        { juce::PopupMenu::highlightedTextColourId, 0xffd6e4ec },
        { juce::TextButton::buttonColourId, 0xff23313a },
        { juce::TextButton::textColourOffId, 0xffd6e4ec },
        { juce::ToggleButton::textColourId, 0xffd6e4ec },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (tc.id));
        EXPECT_EQ (look.findColour (tc.id), juce::Colour (tc.argb));
    }

    // Everything else keeps the dark scheme of the base.
    juce::LookAndFeel_V4 plain;
    for (const int id : { (int) juce::Slider::thumbColourId, (int) juce::TextButton::textColourOnId, (int) juce::ScrollBar::thumbColourId })
        EXPECT_EQ (look.findColour (id), plain.findColour (id));

    juce::ComboBox combo;
    const auto font = look.getComboBoxFont (combo);
    EXPECT_FLOAT_EQ (font.getHeight(), 34.0f);
    EXPECT_EQ (font.getStyleFlags(), (int) juce::Font::plain);
}

TEST (CustomLookAndFeel, RegularKnobGeometry)
{
    // 100 x 90: R 37 about (50, 45); the value at mid-range puts the pointer
    // and the end of the value arc at 12 o'clock.
    CustomLookAndFeel look;
    auto slider = makeKnob (0.0, 1.0, 0.5);
    const auto image = renderKnob (look, *slider, 100, 90);
    ImageProbe::saveArtefact (image, "knob-regular-100x90.png");

    // The long middle tick, one pixel wide on x = 50, runs from y 5 up to the
    // top edge, half covering columns 49 and 50.
    for (const int y : { 0, 2, 4 })
    {
        for (const int x : { 49, 50 })
        {
            SCOPED_TRACE (juce::String (x) + "," + juce::String (y));
            const auto p = image.getPixelAt (x, y);
            EXPECT_LE (maxColourDifference (p, tickColour), 3);
            EXPECT_NEAR (p.getAlpha(), 128, 12);
        }
    }
    EXPECT_LT (image.getPixelAt (50, 5).getAlpha(), 8);

    // Ticks next to it are short: inked at radius 41, clear at 44.
    const juce::Point<float> centre (50.0f, 45.0f);
    const float step = (endAngle - startAngle) / 28.0f;
    for (const int i : { 13, 15 })
    {
        SCOPED_TRACE (i);
        const float angle = startAngle + (float) i * step;
        EXPECT_TRUE (inked (ImageProbe::pixelAt (image, polar (centre, 41.0f, angle))));
        EXPECT_EQ (ImageProbe::pixelAt (image, polar (centre, 44.0f, angle)).getAlpha(), 0);
    }
    // The long tick at the start of the range reaches radius 44.
    EXPECT_TRUE (inked (ImageProbe::pixelAt (image, polar (centre, 44.0f, startAngle))));

    // Track and value arc at radius 35: at 9 o'clock the 2.5 px value arc
    // covers radii 33.75 to 36.25 (columns 14 and 15), the glow 31 to 39
    // (alone in column 11), the track 32.5 to 37.5.
    EXPECT_EQ (image.getPixelAt (15, 45), accent);
    EXPECT_EQ (image.getPixelAt (14, 45), accent);
    EXPECT_LE (maxColourDifference (image.getPixelAt (11, 45), accent), 6);
    EXPECT_NEAR (image.getPixelAt (11, 45).getAlpha(), 0x24, 2);
    // At 3 o'clock, past the value, only the track.
    EXPECT_EQ (image.getPixelAt (84, 45), trackColour);
    EXPECT_EQ (image.getPixelAt (88, 45).getAlpha(), 0);

    // Body (20.5, 15.5, 59, 59): its own gradient shows between rim and inner
    // disc on the left; the inner disc (22.5, 17.5, 55, 55) is at its
    // gradient's middle in the centre; the rim is light on the top edge.
    EXPECT_LE (maxChannelDifference (image.getPixelAt (21, 45), juce::Colour (0xff64717b).interpolatedWith (juce::Colour (0xff091017), 31.0f / 118.0f)), 3);
    EXPECT_LE (maxChannelDifference (image.getPixelAt (50, 45), juce::Colour (0xff374650).interpolatedWith (juce::Colour (0xff111a22), 56.0f / 110.0f)), 3);
    EXPECT_LE (maxColourDifference (image.getPixelAt (50, 15), juce::Colour (0xff81909b)), 12);

    // Shadow (18.5, 16.5, 63, 63) shows below the body, which ends at 74.5.
    EXPECT_EQ (image.getPixelAt (50, 77), shadow);
    EXPECT_EQ (image.getPixelAt (50, 82).getAlpha(), 0);

    // Pointer along x = 50 from y 29.46 to 17.99, 2.5 px wide.
    EXPECT_EQ (image.getPixelAt (49, 25), accent);
    EXPECT_EQ (image.getPixelAt (50, 20), accent);
    EXPECT_FALSE (isValueArc (image.getPixelAt (50, 31)));
}

TEST (CustomLookAndFeel, ValueArcStartsAtItsOriginAndCanBeHidden)
{
    // Probes on the ring (radius 35) at 9 o'clock, two o'clock-ish angles
    // either side of 12, and 3 o'clock.
    const float probeAngles[] = { 1.5f * pi, 1.8f * pi, 2.2f * pi, 2.5f * pi };

    struct Case
    {
        const char* what;
        double minimum, maximum, value;
        KnobFlags flags;
        bool arcAt[4];
    };

    const Case cases[] = {
        { "start of the range", 0.0, 1.0, 0.0, {}, { false, false, false, false } },
        { "middle", 0.0, 1.0, 0.5, {}, { true, true, false, false } },
        { "end", 0.0, 1.0, 1.0, {}, { true, true, true, true } },
        { "centre origin at zero", -100.0, 100.0, 0.0, { false, true }, { false, false, false, false } },
        { "centre origin, negative", -100.0, 100.0, -50.0, { false, true }, { false, true, false, false } },
        { "centre origin, positive", -100.0, 100.0, 50.0, { false, true }, { false, false, true, false } },
        { "centre origin, range start", -100.0, 100.0, -100.0, { false, true }, { true, true, false, false } },
        { "centre origin where zero starts the range", 0.0, 1.0, 0.5, { false, true }, { true, true, false, false } },
        { "hidden at the end", 0.0, 1.0, 1.0, { false, false, true }, { false, false, false, false } },
        { "hidden with centre origin", -100.0, 100.0, 100.0, { false, true, true }, { false, false, false, false } },
    };

    CustomLookAndFeel look;
    const juce::Point<float> centre (50.0f, 45.0f);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        auto slider = makeKnob (tc.minimum, tc.maximum, tc.value);
        setFlags (*slider, tc.flags);
        const auto image = renderKnob (look, *slider, 100, 90);

        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE (probeAngles[i]);
            const auto p = ImageProbe::pixelAt (image, polar (centre, 35.0f, probeAngles[i]));
            if (tc.arcAt[i])
                EXPECT_TRUE (isValueArc (p)) << p.toString();
            else
                EXPECT_TRUE (isBareTrack (p)) << p.toString();
        }

        // The pointer is drawn whatever the arc does.
        const auto valueAngle = startAngle + (float) slider->valueToProportionOfLength (tc.value) * (endAngle - startAngle);
        EXPECT_GT (ImageProbe::pixelAt (image, polar (centre, 22.0f, valueAngle)).getGreen(), 130);

        // Without an arc there is no glow either: beyond the track, at 9
        // o'clock, nothing.
        if (! tc.arcAt[0])
            EXPECT_EQ (image.getPixelAt (11, 45).getAlpha(), 0);
    }

    ImageProbe::saveArtefact ([&]
    {
        auto slider = makeKnob (-100.0, 100.0, -50.0);
        setFlags (*slider, { false, true });
        return renderKnob (look, *slider, 100, 90);
    }(), "knob-centre-origin-negative.png");
}

TEST (CustomLookAndFeel, CompactKnobIsSmallerAndHigher)
{
    // 82 x 60. Compact: h 56, R 20 about (41, 28), body 25 across from y 15.5
    // to 40.5 with its shadow to 45.5. Full height: R 22 about (41, 30), body
    // to 44.5, shadow to 49.5. The same slider is drawn both ways, so the
    // flag must be read at each call.
    CustomLookAndFeel look;
    auto slider = makeKnob (0.0, 1.0, 0.5);

    struct Case { bool compact; bool bodyAt42; bool shadowAt47; };
    const Case cases[] = { { true, false, false }, { false, true, true }, { true, false, false } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.compact);
        setFlags (*slider, { tc.compact });
        const auto image = renderKnob (look, *slider, 82, 60);

        const auto at42 = image.getPixelAt (41, 42);
        if (tc.bodyAt42)
            EXPECT_EQ (at42.getAlpha(), 255);
        else
            EXPECT_EQ (at42, shadow);

        EXPECT_EQ (image.getPixelAt (41, 47).getAlpha(), tc.shadowAt47 ? 0x99 : 0);

        if (tc.compact)
        {
            // Pointer from y 19.6 up to 13.4 on x = 41; the long middle tick
            // still reaches the top edge.
            EXPECT_EQ (image.getPixelAt (41, 16), accent);
            EXPECT_EQ (image.getPixelAt (40, 16), accent);
            EXPECT_GT (image.getPixelAt (41, 0).getAlpha(), 100);
            ImageProbe::saveArtefact (image, "knob-compact-82x60.png");
        }
    }
}

TEST (CustomLookAndFeel, ShapeSymbolsFlankTheKnob)
{
    // Compact, 134 wide: centre (67, 28), R 20. The sine spans x 22 to 38
    // with its crest at (26, 24) and trough at (34, 32); the saw spans 96 to
    // 112 with its drop on x = 104.
    CustomLookAndFeel look;
    auto slider = makeKnob (0.0, 1.0, 0.3);
    const juce::Colour symbolColour (0xffd6e4ec);

    struct Probe { float x, y; };
    const Probe onSymbols[] = { { 26.0f, 24.0f }, { 34.0f, 32.0f }, { 30.0f, 28.0f }, { 104.0f, 28.0f }, { 100.0f, 28.0f }, { 108.0f, 28.0f } };
    const Probe besideSymbols[] = { { 20.0f, 28.0f }, { 26.0f, 31.0f }, { 34.0f, 25.0f }, { 114.0f, 28.0f }, { 98.0f, 22.0f } };

    for (const bool symbols : { true, false })
    {
        SCOPED_TRACE (symbols);
        setFlags (*slider, { true, false, false, symbols });
        const auto image = renderKnob (look, *slider, 134, 60);

        if (symbols)
            ImageProbe::saveArtefact (image, "knob-shape-symbols-134x60.png");

        for (const auto& p : onSymbols)
        {
            SCOPED_TRACE (juce::String (p.x) + "," + juce::String (p.y));
            // The 1.2 px stroke through a pixel corner covers at least one
            // of the four pixels that meet there well.
            juce::Colour strongest;
            for (const int dy : { -1, 0 })
                for (const int dx : { -1, 0 })
                    if (const auto c = image.getPixelAt ((int) p.x + dx, (int) p.y + dy); c.getAlpha() > strongest.getAlpha())
                        strongest = c;

            if (symbols)
            {
                EXPECT_GE (strongest.getAlpha(), 60);
                EXPECT_LE (strongest.getAlpha(), 0xa6 + 2);
                EXPECT_LE (maxColourDifference (strongest, symbolColour), 6);
            }
            else
            {
                EXPECT_EQ (strongest.getAlpha(), 0);
            }
        }

        for (const auto& p : besideSymbols)
            EXPECT_EQ (ImageProbe::pixelAt (image, { p.x, p.y }).getAlpha(), 0) << p.x << "," << p.y;
    }
}

TEST (CustomLookAndFeel, ValueTextBoxIsTransparentAndCompactOnesSitHigher)
{
    // An 82 x 76 knob with a 60 x 16 text box below: the standard layout puts
    // the box at (11, 60) under a knob area of 82 x 60.
    struct Case { bool compact; float fontHeight; int textBoxY; };
    const Case cases[] = { { false, 14.0f, 60 }, { true, 12.0f, 50 } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.compact);
        CustomLookAndFeel look;
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        setFlags (slider, { tc.compact });
        slider.setLookAndFeel (&look);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
        slider.setBounds (0, 0, 82, 76);

        const auto layout = look.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (11, tc.textBoxY, 60, 16));
        EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 82, 60));

        // The text box the slider made for itself through the look.
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;

        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getBounds(), layout.textBoxBounds);
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), tc.fontHeight);
        EXPECT_EQ (box->getFont().getStyleFlags(), (int) juce::Font::plain);
        EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_EQ (box->findColour (juce::Label::textColourId), look.textColour);
        EXPECT_EQ (box->findColour (juce::TextEditor::textColourId), look.textColour);

        for (const int id : { (int) juce::Label::backgroundColourId, (int) juce::Label::backgroundWhenEditingColourId,
                              (int) juce::TextEditor::backgroundColourId, (int) juce::Label::outlineColourId,
                              (int) juce::Label::outlineWhenEditingColourId, (int) juce::TextEditor::outlineColourId,
                              (int) juce::TextEditor::focusedOutlineColourId })
        {
            SCOPED_TRACE (juce::String::toHexString (id));
            EXPECT_TRUE (box->isColourSpecified (id));
            EXPECT_EQ (box->findColour (id), juce::Colours::transparentBlack);
        }

        slider.setLookAndFeel (nullptr);
    }
}

TEST (CustomLookAndFeel, ToggleButtonBoxOutlineAndText)
{
    // 92 x 24: box (1, 1, 90, 22), gradient from y 0 to 23.
    const juce::Colour bottom (0xff0b141b);

    struct Case { const char* what; bool on, highlighted, down; juce::uint32 top; juce::uint32 outline; };
    const Case cases[] = {
        { "off", false, false, false, 0xff24333e, 0xff9aacb7 },
        { "on", true, false, false, 0xff24333e, 0xff71d9e9 },
        { "off under the mouse", false, true, false, 0xff31444f, 0xff9aacb7 },
        { "on and pressed", true, true, true, 0xff31444f, 0xff71d9e9 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        CustomLookAndFeel look;
        juce::ToggleButton button ("Invert");
        button.setLookAndFeel (&look);
        button.setSize (92, 24);
        button.setToggleState (tc.on, juce::dontSendNotification);

        auto image = ImageProbe::filledImage (92, 24);
        {
            juce::Graphics g (image);
            look.drawToggleButton (g, button, tc.highlighted, tc.down);
        }
        ImageProbe::saveArtefact (image, juce::String ("toggle-") + juce::String (tc.what).replaceCharacter (' ', '-') + ".png");

        // Rounded corners leave the image's corner empty.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

        // The one-pixel outline on x = 1 covers half of column 0.
        const auto edge = image.getPixelAt (0, 12);
        EXPECT_LE (maxColourDifference (edge, juce::Colour (tc.outline)), 3);
        EXPECT_NEAR (edge.getAlpha(), 128, 12);

        // The fill, away from the text, follows the vertical gradient.
        for (const int y : { 3, 20 })
        {
            SCOPED_TRACE (y);
            const auto expected = juce::Colour (tc.top).interpolatedWith (bottom, ((float) y + 0.5f) / 23.0f);
            EXPECT_LE (maxChannelDifference (image.getPixelAt (8, y), expected), 3);
        }

        if (! ImageProbe::fontsAvailable())
            continue;

        // The text is drawn in the outline colour: its most strongly
        // covered pixel is that colour, and nothing brighter or bluer.
        juce::Colour brightest;
        for (int y = 3; y < 21; ++y)
            for (int x = 20; x < 72; ++x)
                if (image.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                    brightest = image.getPixelAt (x, y);

        EXPECT_LE (maxChannelDifference (brightest, juce::Colour (tc.outline)), 24) << brightest.toString();
        EXPECT_EQ (tc.on, brightest.getBlue() - brightest.getRed() > 60) << brightest.toString();
    }
}
