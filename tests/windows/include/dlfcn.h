#pragma once

// The POSIX dynamic-loading calls that the test hosts make (dlopen, dlsym,
// dlclose, dlerror), over the Windows loader. The Windows build of the tests
// finds this header in place of the system's <dlfcn.h>.

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#define RTLD_LAZY  0x1
#define RTLD_NOW   0x2
#define RTLD_LOCAL 0x0

// Windows loads a DLL once per process and resolves it completely, so the
// flags have nothing to choose.
inline void* dlopen (const char* path, int)
{
    return reinterpret_cast<void*> (LoadLibraryA (path));
}

inline void* dlsym (void* handle, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
}

inline int dlclose (void* handle)
{
    return FreeLibrary (static_cast<HMODULE> (handle)) ? 0 : -1;
}

inline const char* dlerror()
{
    thread_local std::string message;
    message = "Windows error " + std::to_string (GetLastError());
    return message.c_str();
}
