#pragma once

#include <windows.h>

// Loads the optional acceleration library and fills the entry-point table. Exactly one instance
// exists, with static storage: its construction loads the library before main, its destruction at
// exit releases it.
class CPerformanceLibLoader {
public:
    CPerformanceLibLoader();
    ~CPerformanceLibLoader();

    CPerformanceLibLoader(const CPerformanceLibLoader&) = delete;
    CPerformanceLibLoader& operator=(const CPerformanceLibLoader&) = delete;

    // Loads the library once and resolves every entry point, reporting the missing ones.
    void Load();
    // Releases the library, if one is held.
    void Unload();

    // Null while no library is loaded.
    HMODULE libraryHandle;
};
