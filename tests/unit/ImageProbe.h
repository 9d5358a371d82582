#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <juce_graphics/juce_graphics.h>

// Helpers for tests that paint into an image and look at single pixels.
namespace ImageProbe
{
    inline int maxChannelDifference (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()),
                           std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
    }

    // Largest colour-channel difference, ignoring alpha: for pixels of a
    // transparent image, where the colour of a partly covered pixel is what
    // was drawn and its alpha the coverage.
    inline int maxColourDifference (juce::Colour a, juce::Colour b)
    {
        return maxChannelDifference (a.withAlpha ((juce::uint8) 255), b.withAlpha ((juce::uint8) 255));
    }

    // An ARGB image filled with one colour (transparent unless given).
    inline juce::Image filledImage (int width, int height, juce::Colour fill = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);

        if (! fill.isTransparent())
        {
            juce::Graphics g (image);
            g.fillAll (fill);
        }

        return image;
    }

    // The pixel containing a point given in floating-point coordinates.
    inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
    {
        return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
    }

    // Keeps a picture where a person can look at it after the run.
    inline void saveArtefact (const juce::Image& image, const juce::String& fileName)
    {
        const juce::File folder (DRAVONE_TEST_ARTEFACTS_DIR);

        if (! folder.createDirectory())
            return;

        const auto file = folder.getChildFile (fileName);
        file.deleteFile();

        if (auto stream = file.createOutputStream())
        {
            juce::PNGImageFormat png;
            png.writeImageToStream (image, *stream);
        }
    }

    inline bool fontsAvailable() { return ! juce::Font::findAllTypefaceNames().isEmpty(); }
}
