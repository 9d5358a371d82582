#pragma once

// A small reader of 64-bit Windows DLLs (PE32+ files) for the tests: what a
// Windows host or Explorer reads from a plug-in's file without running it.
// It reads from the file's bytes and trusts nothing: every offset is checked
// against the file, and a malformed file reads as empty (valid() false).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class PortableExecutable
{
public:
    explicit PortableExecutable (const std::string& path);

    bool valid() const noexcept { return isValid; }
    std::uint16_t machine() const noexcept { return machineType; }

    // The names in the export table, in the table's (sorted) order.
    std::vector<std::string> exportedNames() const;

    // The DLLs named in the import table, as written there.
    std::vector<std::string> importedDlls() const;

    struct VersionInfo
    {
        // The fixed part (VS_FIXEDFILEINFO), each as four 16-bit numbers.
        std::uint16_t fileVersion[4] {};
        std::uint16_t productVersion[4] {};
        // StringFileInfo: table name (language and code page, e.g.
        // "040904E4") -> key -> value.
        std::map<std::string, std::map<std::string, std::string>> strings;
    };

    // The RT_VERSION resource (ID 1, first language), if there is one.
    std::optional<VersionInfo> versionInfo() const;

private:
    struct Section
    {
        std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
    };

    struct Directory
    {
        std::uint32_t rva = 0, size = 0;
    };

    std::optional<std::size_t> offsetOf (std::uint32_t rva) const;
    std::optional<std::uint16_t> u16At (std::size_t offset) const;
    std::optional<std::uint32_t> u32At (std::size_t offset) const;
    std::optional<std::string> asciiAt (std::size_t offset) const;
    std::optional<std::uint32_t> resourceEntry (std::size_t directoryOffset, std::uint32_t id, bool firstOfAny) const;

    std::vector<std::uint8_t> bytes;
    std::vector<Section> sections;
    Directory exports, imports, resources;
    std::uint16_t machineType = 0;
    bool isValid = false;
};
