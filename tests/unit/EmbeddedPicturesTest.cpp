// The pictures compiled into the plug-in: 8-bit RGBA PNG files of fixed sizes
// that the editor draws as alpha masks, so their alpha must carry the design.

#include <gtest/gtest.h>

#include <string>

#include <juce_graphics/juce_graphics.h>

#include "BinaryData.h"

namespace
{
    // One embedded picture: its byte array and length from the generated binary data, and the
    // pixel size its decoded image must have.
    struct Picture
    {
        const char* name;
        const char* data;
        int size;
        int width;
        int height;
    };

    const Picture pictures[] = {
        { "logo.png", DravoneBinaryData::logo_png, DravoneBinaryData::logo_pngSize, 800, 158 },
        { "velmorant.png", DravoneBinaryData::velmorant_png, DravoneBinaryData::velmorant_pngSize, 1055, 201 },
        { "velmorant-engraved.png", DravoneBinaryData::velmorantengraved_png, DravoneBinaryData::velmorantengraved_pngSize, 400, 62 },
    };
}

TEST (EmbeddedPictures, AreRgbaPngFilesOfTheirSizes)
{
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.name);
        // A complete header chunk ends at byte 33: 8 signature bytes, then 4 length, 4 type, 13
        // data and 4 checksum bytes. Requiring more than that keeps the reads at offsets 12 to 25
        // inside the data.
        ASSERT_GT (p.size, 33);

        // The header chunk: signature, length, "IHDR", width, height, bit depth, colour type.
        const auto* bytes = reinterpret_cast<const unsigned char*> (p.data);
        EXPECT_EQ (std::string (p.data + 12, 4), "IHDR");
        EXPECT_EQ (bytes[24], 8) << "bit depth";
        EXPECT_EQ (bytes[25], 6) << "colour type (RGBA)";

        juce::PNGImageFormat format;
        // The stream reads the embedded bytes in place instead of copying them; the static array
        // outlives the decode.
        juce::MemoryInputStream stream (p.data, (size_t) p.size, false);
        const auto image = format.decodeImage (stream);

        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (EmbeddedPictures, AlphaHoldsAntiAliasedLettering)
{
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.name);
        const auto image = juce::ImageCache::getFromMemory (p.data, p.size);
        ASSERT_TRUE (image.isValid());

        // Each pixel falls into exactly one of the three alpha classes. onBorder separately counts
        // any pixel that is not fully transparent on the outermost rows or columns.
        int transparent = 0, opaque = 0, partial = 0, onBorder = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto alpha = pixels.getPixelColour (x, y).getAlpha();

                if (alpha == 0)
                    ++transparent;
                else if (alpha == 255)
                    ++opaque;
                else
                    ++partial;

                const auto isBorder = x == 0 || y == 0 || x == image.getWidth() - 1 || y == image.getHeight() - 1;

                if (isBorder && alpha != 0)
                    ++onBorder;
            }
        }

        const auto total = image.getWidth() * image.getHeight();
        // For the 800 x 158 logo, which has 126400 pixels, more than 6320 must be opaque and more
        // than 31600 fully transparent.
        EXPECT_GT (opaque, total / 20) << "too little lettering";
        EXPECT_GT (transparent, total / 4) << "too little ground";
        EXPECT_GT (partial, 0) << "no anti-aliased edges";
        EXPECT_EQ (onBorder, 0) << "lettering cut off at the picture's edge";
    }
}
