#pragma once

#include <cstdint>

// One identity for every format: the VST3, AAX and CLAP libraries must agree
// on these, or a host would see three different products.
namespace dravone::identity
{
    inline constexpr const char* name = "Dravone";
    inline constexpr const char* description = "Dravone";
    inline constexpr const char* vendor = "Velmorant";
    inline constexpr const char* versionString = "2.0.1";
    inline constexpr std::uint32_t versionCode = 0x20001;
    inline constexpr const char* url = "https://www.velmorant.com";
    inline constexpr const char* supportEmail = "support@velmorant.com";
    inline constexpr const char* clapId = "com.velmorant.dravone";
    inline constexpr const char* aaxIdentifier = "com.Velmorant.Dravone";

    constexpr std::uint32_t fourCharCode (const char (&c)[5])
    {
        return (std::uint32_t (std::uint8_t (c[0])) << 24) | (std::uint32_t (std::uint8_t (c[1])) << 16)
             | (std::uint32_t (std::uint8_t (c[2])) << 8) | std::uint32_t (std::uint8_t (c[3]));
    }

    inline constexpr std::uint32_t manufacturerCode = fourCharCode ("Vlmt");
    inline constexpr std::uint32_t pluginCode = fourCharCode ("Vdrv");
}
