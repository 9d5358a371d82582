/*
 * Parses a 64-bit PE image held wholly in memory. The constructor reads the file, walks the DOS,
 * COFF and optional headers, and records the machine type, the export, import and resource data
 * directories and the section table; it sets the valid flag only if all of that reads. The query
 * methods map relative virtual addresses to file offsets through offsetOf and the recorded
 * sections, and read every field through u16At, u32At and asciiAt, which return nothing past the
 * end of the bytes. exportedNames, importedDlls and versionInfo each give an empty result when any
 * read fails, and versionInfo also descends the three-level resource directory and parses the tree
 * of version blocks.
 */
#include "PortableExecutable.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace
{
    // Optional-header magic of a PE32+ image; a 32-bit PE32 file, whose optional header is laid
    // out differently, is rejected against it.
    constexpr std::uint16_t pe32PlusMagic = 0x20b;
    constexpr std::uint32_t versionResourceType = 16; // RT_VERSION
    // The name ID the version resource must carry at the second level of the resource tree.
    constexpr std::uint32_t versionResourceId = 1;
    // First DWORD of a VS_FIXEDFILEINFO, checked to confirm that the root block's value really is
    // that structure.
    constexpr std::uint32_t fixedFileInfoSignature = 0xfeef04bd;

    // Rounds up to a multiple of 4: 5 gives 8 and 8 stays 8. Callers pass offsets relative to the
    // start of the version data, because the blocks' alignment is measured from there.
    std::size_t alignedTo4 (std::size_t offset) { return (offset + 3) & ~std::size_t (3); }

    // Encodes one UTF-16 code unit as one to three UTF-8 bytes. For example, 0xE9 gives 0xC0 | 3 =
    // 0xC3, then 0x80 | 0x29 = 0xA9.
    void appendUtf8 (std::string& out, std::uint32_t c)
    {
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }
}

PortableExecutable::PortableExecutable (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);

    if (! file)
        return;

    // The whole file is held in memory, and every later offset indexes this vector.
    bytes.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());

    // The first 0x40 bytes cover the DOS header, whose field at 0x3c holds the file offset of the
    // PE signature.
    if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z')
        return;

    const auto peOffset = u32At (0x3c);

    if (! peOffset || u32At (*peOffset) != 0x00004550u) // "PE\0\0"
        return;

    // The COFF header follows the 4-byte signature: Machine at 0, NumberOfSections at 2 and
    // SizeOfOptionalHeader at 16. The optional header starts after its 20 bytes.
    const std::size_t coff = *peOffset + 4;
    const auto machine = u16At (coff);
    const auto numSections = u16At (coff + 2);
    const auto optionalSize = u16At (coff + 16);
    const std::size_t optional = coff + 20;

    // Each read gives nothing past the end of the file, so a truncated header fails here just as a
    // PE32 magic does; isValid stays false.
    if (! machine || ! numSections || ! optionalSize || u16At (optional) != pe32PlusMagic)
        return;

    machineType = *machine;

    // PE32+: the data directories start 112 bytes into the optional header.
    const auto numDirectories = u32At (optional + 108);

    // NumberOfRvaAndSizes; the directory lambda treats any index at or beyond it as absent.
    if (! numDirectories)
        return;

    // Entries are 8 bytes each: an RVA, then a size. Index 2 is read at optional + 112 + 16. An
    // out-of-range index, or an entry past the end of the file, gives an empty Directory.
    const auto directory = [&] (std::uint32_t index) -> Directory
    {
        if (index >= *numDirectories)
            return {};

        const auto rva = u32At (optional + 112 + index * 8);
        const auto size = u32At (optional + 112 + index * 8 + 4);
        return rva && size ? Directory { *rva, *size } : Directory {};
    };

    // Data-directory slots 0, 1 and 2 are the export, import and resource tables. A zero RVA in
    // any of them is treated as "none" by the queries.
    exports = directory (0);
    imports = directory (1);
    resources = directory (2);

    // The section table follows the optional header at its declared size rather than a fixed one,
    // so extra directories are skipped correctly.
    const std::size_t sectionTable = optional + *optionalSize;

    for (std::size_t i = 0; i < *numSections; ++i)
    {
        // Each section header is 40 bytes: VirtualSize at 8, VirtualAddress at 12, SizeOfRawData
        // at 16 and PointerToRawData at 20.
        const std::size_t s = sectionTable + i * 40;
        const auto virtualSize = u32At (s + 8), virtualAddress = u32At (s + 12);
        const auto rawSize = u32At (s + 16), rawOffset = u32At (s + 20);

        // A section header running past the file ends parsing with isValid still false.
        if (! virtualSize || ! virtualAddress || ! rawSize || ! rawOffset)
            return;

        sections.push_back ({ *virtualAddress, *virtualSize, *rawOffset, *rawSize });
    }

    isValid = true;
}

// Finds the section whose virtual range, taken as the larger of its virtual and raw sizes, holds
// the rva, and adds the distance into the section to its raw offset. For example, a section at
// 0x2000 with raw offset 0x600 maps rva 0x2010 to 0x610. An rva in the section's tail past
// rawSize, or past the file, gives nothing instead of trying later sections.
std::optional<std::size_t> PortableExecutable::offsetOf (std::uint32_t rva) const
{
    for (const auto& s : sections)
    {
        if (rva >= s.virtualAddress && rva - s.virtualAddress < std::max (s.virtualSize, s.rawSize))
        {
            const std::size_t offset = (std::size_t) s.rawOffset + (rva - s.virtualAddress);

            if (rva - s.virtualAddress < s.rawSize && offset < bytes.size())
                return offset;

            return std::nullopt;
        }
    }

    return std::nullopt;
}

// Little-endian; the bounds test comes before any indexing, so a read one byte short of the end
// fails whole.
std::optional<std::uint16_t> PortableExecutable::u16At (std::size_t offset) const
{
    if (offset + 2 > bytes.size())
        return std::nullopt;

    return (std::uint16_t) (bytes[offset] | (bytes[offset + 1] << 8));
}

std::optional<std::uint32_t> PortableExecutable::u32At (std::size_t offset) const
{
    if (offset + 4 > bytes.size())
        return std::nullopt;

    return (std::uint32_t) bytes[offset] | ((std::uint32_t) bytes[offset + 1] << 8)
           | ((std::uint32_t) bytes[offset + 2] << 16) | ((std::uint32_t) bytes[offset + 3] << 24);
}

// Reads a NUL-terminated byte string. One that runs to the end of the file without a terminator
// gives nothing rather than a truncated name.
std::optional<std::string> PortableExecutable::asciiAt (std::size_t offset) const
{
    std::string text;

    for (std::size_t i = offset; i < bytes.size(); ++i)
    {
        if (bytes[i] == 0)
            return text;

        text += (char) bytes[i];
    }

    return std::nullopt;
}

std::vector<std::string> PortableExecutable::exportedNames() const
{
    std::vector<std::string> names;
    const auto table = valid() && exports.rva != 0 ? offsetOf (exports.rva) : std::nullopt;

    if (! table)
        return names;

    // IMAGE_EXPORT_DIRECTORY: NumberOfNames at 24, AddressOfNames at 32.
    const auto count = u32At (*table + 24);
    const auto namesRva = u32At (*table + 32);
    const auto namesTable = namesRva ? offsetOf (*namesRva) : std::nullopt;

    if (! count || ! namesTable)
        return names;

    // Each name-pointer entry is the 4-byte RVA of a name string. One unreadable name discards the
    // whole list, so a partial list can't pass for the complete one.
    for (std::uint32_t i = 0; i < *count; ++i)
    {
        const auto nameRva = u32At (*namesTable + i * 4);
        const auto nameOffset = nameRva ? offsetOf (*nameRva) : std::nullopt;
        const auto name = nameOffset ? asciiAt (*nameOffset) : std::nullopt;

        if (! name)
            return {};

        names.push_back (*name);
    }

    return names;
}

std::vector<std::string> PortableExecutable::importedDlls() const
{
    std::vector<std::string> dlls;
    const auto table = valid() && imports.rva != 0 ? offsetOf (imports.rva) : std::nullopt;

    if (! table)
        return dlls;

    // IMAGE_IMPORT_DESCRIPTORs of 20 bytes, the DLL name's RVA at 12, up to
    // one of zeros.
    for (std::size_t d = *table;; d += 20)
    {
        // The loop has no count. It ends at the descriptor whose name RVA is zero. A descriptor
        // running off the file makes u32At fail, and the list comes back empty.
        const auto nameRva = u32At (d + 12);

        if (! nameRva)
            return {};

        if (*nameRva == 0)
            return dlls;

        const auto nameOffset = offsetOf (*nameRva);
        const auto name = nameOffset ? asciiAt (*nameOffset) : std::nullopt;

        if (! name)
            return {};

        dlls.push_back (*name);
    }
}

// Finds the entry with the given ID (or, with firstOfAny, the first entry) of
// a resource directory and returns its OffsetToData field.
std::optional<std::uint32_t> PortableExecutable::resourceEntry (std::size_t directoryOffset, std::uint32_t id,
                                                               bool firstOfAny) const
{
    // IMAGE_RESOURCE_DIRECTORY keeps the named-entry count at 12 and the ID-entry count at 14. The
    // 8-byte entries follow from 16, named ones first.
    const auto named = u16At (directoryOffset + 12);
    const auto withId = u16At (directoryOffset + 14);

    if (! named || ! withId)
        return std::nullopt;

    for (std::size_t i = 0; i < (std::size_t) *named + *withId; ++i)
    {
        const std::size_t entry = directoryOffset + 16 + i * 8;
        const auto name = u32At (entry);
        const auto data = u32At (entry + 4);

        if (! name || ! data)
            return std::nullopt;

        // An ID match is accepted only among the ID entries after the named ones, so a named entry
        // whose name field happens to equal id is not taken.
        if (firstOfAny || (i >= *named && *name == id))
            return data;
    }

    return std::nullopt;
}

std::optional<PortableExecutable::VersionInfo> PortableExecutable::versionInfo() const
{
    const auto root = valid() && resources.rva != 0 ? offsetOf (resources.rva) : std::nullopt;

    if (! root)
        return std::nullopt;

    // The high bit of OffsetToData marks a subdirectory. The remaining bits are an offset from the
    // resource root, not an RVA.
    constexpr std::uint32_t subdirectory = 0x80000000u;

    // Three levels: type, name, language; the last entry is a data entry.
    const auto byType = resourceEntry (*root, versionResourceType, false);

    if (! byType || (*byType & subdirectory) == 0)
        return std::nullopt;

    const auto byName = resourceEntry (*root + (*byType & ~subdirectory), versionResourceId, false);

    if (! byName || (*byName & subdirectory) == 0)
        return std::nullopt;

    // Any language is accepted: the first entry is taken, and it must be a data entry, not another
    // directory.
    const auto byLanguage = resourceEntry (*root + (*byName & ~subdirectory), 0, true);

    if (! byLanguage || (*byLanguage & subdirectory) != 0)
        return std::nullopt;

    // The data entry starts with the RVA and size of the resource bytes; only that RVA goes
    // through the section table.
    const auto dataRva = u32At (*root + *byLanguage);
    const auto dataSize = u32At (*root + *byLanguage + 4);
    const auto start = dataRva ? offsetOf (*dataRva) : std::nullopt;

    // Checks that the whole resource lies in the file, so the block parser can bound every read by
    // limit.
    if (! start || ! dataSize || *start + *dataSize > bytes.size())
        return std::nullopt;

    // The version data is a tree of blocks: length, value length, type (1 for
    // text), a UTF-16 key, then the value and the children, each aligned to 4
    // bytes from the start of the data.
    struct Block
    {
        std::string key;
        // value and children are file offsets of a block's value and first child, valueBytes is
        // the value's size, and end is the offset just past the block.
        std::size_t value = 0, valueBytes = 0, end = 0, children = 0;
        bool isText = false;
    };

    const std::size_t limit = *start + *dataSize;

    const auto blockAt = [&] (std::size_t offset, std::size_t parentEnd) -> std::optional<Block>
    {
        const auto length = u16At (offset);
        const auto valueLength = u16At (offset + 2);
        const auto type = u16At (offset + 4);

        // Six bytes is the bare header. A block that claims to run past its parent is rejected
        // rather than clipped.
        if (! length || ! valueLength || ! type || *length < 6 || offset + *length > parentEnd)
            return std::nullopt;

        Block b;
        b.end = offset + *length;
        b.isText = *type == 1;

        // The key starts right after the three 16-bit header fields and must end with a NUL inside
        // the block.
        std::size_t p = offset + 6;

        for (;; p += 2)
        {
            const auto c = u16At (p);

            if (! c || p + 2 > b.end)
                return std::nullopt;

            if (*c == 0)
                break;

            appendUtf8 (b.key, *c);
        }

        // For "VS_VERSION_INFO" (15 characters), the terminator sits at start+36, so p + 2 is
        // start+38. That aligns to start+40, where the fixed file info begins.
        b.value = *start + alignedTo4 (p + 2 - *start);
        // Text values give their length in 16-bit characters and binary values in bytes, so only
        // text lengths are doubled.
        b.valueBytes = b.isText ? (std::size_t) *valueLength * 2 : *valueLength;

        // A zero-length value that would start past the block end is placed at the end, so
        // key-only blocks still parse. A non-empty value that overruns the block is malformed.
        if (b.value + b.valueBytes > b.end)
        {
            if (b.valueBytes != 0)
                return std::nullopt;

            b.value = b.end;
        }

        b.children = *start + alignedTo4 (b.value + b.valueBytes - *start);
        return b;
    };

    // Stops at the first NUL or at the declared size. The dereference cannot fail, because blockAt
    // kept the value inside the block and the block inside limit.
    const auto textOf = [&] (const Block& b)
    {
        std::string text;

        for (std::size_t p = b.value; p + 2 <= b.value + b.valueBytes; p += 2)
        {
            const auto c = *u16At (p);

            if (c == 0)
                break;

            appendUtf8 (text, c);
        }

        return text;
    };

    const auto childrenOf = [&] (const Block& parent)
    {
        std::vector<Block> children;

        // Each next child starts at the aligned end of the previous one, and p + 6 ensures a
        // header fits. A malformed child ends the list but keeps the siblings read before it.
        for (std::size_t p = parent.children; p + 6 <= parent.end;)
        {
            const auto child = blockAt (p, parent.end);

            if (! child)
                break;

            children.push_back (*child);
            p = *start + alignedTo4 (child->end - *start);
        }

        return children;
    };

    const auto rootBlock = blockAt (*start, limit);

    // 52 bytes is the size of VS_FIXEDFILEINFO, thirteen DWORDs, so the reads at value + 8 to
    // value + 23 below stay in range.
    if (! rootBlock || rootBlock->key != "VS_VERSION_INFO" || rootBlock->valueBytes < 52
        || u32At (rootBlock->value) != fixedFileInfoSignature)
        return std::nullopt;

    VersionInfo info;
    // Splits two DWORDs into four 16-bit parts, high word first. For example, 0x00020000 and
    // 0x00010000 give 2, 0, 1, 0.
    const auto words = [&] (std::size_t offset, std::uint16_t (&out)[4])
    {
        const auto high = *u32At (offset);
        const auto low = *u32At (offset + 4);
        out[0] = (std::uint16_t) (high >> 16);
        out[1] = (std::uint16_t) (high & 0xffff);
        out[2] = (std::uint16_t) (low >> 16);
        out[3] = (std::uint16_t) (low & 0xffff);
    };

    // VS_FIXEDFILEINFO: signature, structure version, file version (two
    // words), product version (two words), ...
    words (rootBlock->value + 8, info.fileVersion);
    words (rootBlock->value + 16, info.productVersion);

    // Only StringFileInfo children are read, and VarFileInfo is skipped. A repeated table or key
    // name overwrites the earlier value.
    for (const auto& child : childrenOf (*rootBlock))
        if (child.key == "StringFileInfo")
            for (const auto& table : childrenOf (child))
                for (const auto& entry : childrenOf (table))
                    info.strings[table.key][entry.key] = textOf (entry);

    return info;
}
