// The two Windows plug-in DLLs as files: what a Windows host finds in them
// before it runs any of their code (export tables, imports, version
// resources). Read by our own PE reader, and the version resource also
// through Windows' own version API.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "PortableExecutable.h"

namespace
{
    // The value of the COFF header's Machine field for an x64 image, compared with
    // PortableExecutable::machine().
    constexpr std::uint16_t machineAmd64 = 0x8664;

    // Pairs a label for failure traces with the DLL's path. Both paths come from the
    // DRAVONE_VST3_DLL and DRAVONE_CLAP_DLL macros, which must be defined when this file is
    // compiled.
    struct Dll
    {
        const char* what;
        const char* path;
    };

    const Dll dlls[] = {
        { "VST3", DRAVONE_VST3_DLL },
        { "CLAP", DRAVONE_CLAP_DLL },
    };

    // The paths and keys here are ASCII.
    std::wstring widen (const char* text)
    {
        std::wstring wide;

        // Each byte goes through unsigned char first, so it becomes the code unit of the same
        // value rather than a sign-extended one. Only ASCII maps meaningfully: 'A' (0x41) becomes
        // L'A'.
        for (; *text != 0; ++text)
            wide += (wchar_t) (unsigned char) *text;

        return wide;
    }

    std::string narrow (const wchar_t* text)
    {
        std::string ascii;

        // Keeps only the low byte of each wide character; it serves only to label failure messages
        // with a key.
        for (; *text != 0; ++text)
            ascii += (char) *text;

        return ascii;
    }

    std::string lowerCase (std::string text)
    {
        // Only A to Z are folded, byte by byte and independent of locale, so import names compare
        // without regard to case.
        for (auto& c : text)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');

        return text;
    }
}

TEST (PluginDlls, ExportExactlyTheirFormatsEntryPoints)
{
    struct Case { const char* path; std::vector<std::string> exports; };
    const Case cases[] = {
        { DRAVONE_VST3_DLL, { "ExitDll", "GetPluginFactory", "InitDll" } },
        { DRAVONE_CLAP_DLL, { "clap_entry" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const PortableExecutable dll (c.path);
        // ASSERT leaves the whole test, so a file that doesn't parse also skips the cases after
        // it.
        ASSERT_TRUE (dll.valid());
        EXPECT_EQ (dll.machine(), machineAmd64);
        // The expected names are written in the table's sorted order, capitals before lower case,
        // so the vectors compare directly. Any extra export makes them differ.
        EXPECT_EQ (dll.exportedNames(), c.exports);
    }
}

// The MinGW runtime is linked in: a user's machine has no libstdc++, libgcc
// or winpthreads DLLs to offer.
TEST (PluginDlls, ImportOnlyWindowsOwnDlls)
{
    const std::vector<std::string> mingwRuntime = { "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll" };

    for (const auto& dll : dlls)
    {
        SCOPED_TRACE (dll.what);
        const PortableExecutable file (dll.path);
        ASSERT_TRUE (file.valid());

        const auto imported = file.importedDlls();
        // importedDlls returns an empty list when the import table can't be read, so an empty
        // result here signals a parse failure.
        EXPECT_FALSE (imported.empty());

        for (const auto& name : imported)
        {
            const auto lower = lowerCase (name);
            // rfind ("lib", 0) returns 0 only for a name starting with "lib", so every
            // lib-prefixed import fails, not just the three listed runtimes.
            EXPECT_NE (lower.rfind ("lib", 0), 0u) << name;

            // The exact comparison repeats the check for the known runtime DLLs, so the failure
            // output shows which one is imported.
            for (const auto& runtime : mingwRuntime)
                EXPECT_NE (lower, runtime);
        }
    }
}

TEST (PluginDlls, Vst3CarriesTheVersionResource)
{
    const PortableExecutable dll (DRAVONE_VST3_DLL);
    const auto info = dll.versionInfo();
    // versionInfo() also returns nothing for a file that fails to parse, so this ASSERT covers
    // that case too.
    ASSERT_TRUE (info.has_value());

    const std::vector<std::uint16_t> fileVersion (std::begin (info->fileVersion), std::end (info->fileVersion));
    const std::vector<std::uint16_t> productVersion (std::begin (info->productVersion), std::end (info->productVersion));
    EXPECT_EQ (fileVersion, (std::vector<std::uint16_t> { 2, 0, 1, 0 }));
    EXPECT_EQ (productVersion, (std::vector<std::uint16_t> { 0, 0, 0, 0 }));

    const std::map<std::string, std::string> expected = {
        { "CompanyName", "Velmorant" },
        { "FileDescription", "Dravone" },
        { "FileVersion", "2.0.1" },
        { "ProductName", "Dravone" },
        { "ProductVersion", "2.0.1" },
    };

    // Exactly one StringFileInfo table is expected. Its name isn't checked, but its whole
    // key/value map is, so an extra or missing key fails.
    ASSERT_EQ (info->strings.size(), 1u);
    EXPECT_EQ (info->strings.begin()->second, expected);
}

// What Explorer and hosts see: Windows' version API reads the same values
// through the resource's own translation table.
TEST (PluginDlls, Vst3VersionAsWindowsReportsIt)
{
    const std::wstring path = widen (DRAVONE_VST3_DLL);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW (path.c_str(), &ignored);
    ASSERT_GT (size, 0u);

    std::vector<unsigned char> data (size);
    ASSERT_TRUE (GetFileVersionInfoW (path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // L"\\" asks for the root value, which VerQueryValueW returns as a pointer into data at the
    // VS_FIXEDFILEINFO.
    ASSERT_TRUE (VerQueryValueW (data.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
    ASSERT_GE (length, sizeof (VS_FIXEDFILEINFO));
    EXPECT_EQ (fixed->dwFileVersionMS, 0x00020000u);
    EXPECT_EQ (fixed->dwFileVersionLS, 0x00010000u);
    EXPECT_EQ (fixed->dwProductVersionMS, 0u);
    EXPECT_EQ (fixed->dwProductVersionLS, 0u);

    struct Translation { WORD language, codePage; };
    Translation* translations = nullptr;
    // Only the first language/code-page pair is used to build the string queries, as the length
    // check guarantees at least one.
    ASSERT_TRUE (VerQueryValueW (data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations), &length));
    ASSERT_GE (length, sizeof (Translation));

    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        { L"CompanyName", L"Velmorant" },
        { L"FileDescription", L"Dravone" },
        { L"FileVersion", L"2.0.1" },
        { L"ProductName", L"Dravone" },
        { L"ProductVersion", L"2.0.1" },
    };

    for (const auto& [key, value] : expected)
    {
        wchar_t query[128];
        // The two words become eight lowercase hex digits that name the string table. The
        // 128-character buffer leaves ample room for these keys.
        swprintf (query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language, translations->codePage, key);

        wchar_t* text = nullptr;
        ASSERT_TRUE (VerQueryValueW (data.data(), query, reinterpret_cast<void**> (&text), &length)) << narrow (key);
        // text points into data, which outlives the loop, and narrow (key) names the failing key.
        EXPECT_EQ (std::wstring (text), std::wstring (value)) << narrow (key);
    }
}

TEST (PluginDlls, ClapCarriesNoVersionStrings)
{
    const PortableExecutable dll (DRAVONE_CLAP_DLL);
    ASSERT_TRUE (dll.valid());
    // Both readers must agree that no version resource exists: ours returns no value, and Windows
    // reports a size of zero.
    EXPECT_FALSE (dll.versionInfo().has_value());

    DWORD ignored = 0;
    EXPECT_EQ (GetFileVersionInfoSizeW (widen (DRAVONE_CLAP_DLL).c_str(), &ignored), 0u);
}
