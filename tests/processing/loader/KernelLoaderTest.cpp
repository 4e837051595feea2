#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

const std::string kLoaderDir = LOADER_DIR;

TEST(GetModuleFileNameA, GivesTheExecutablesPathAndCutsItShortToFit) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, DWORD(MAX_PATH));
    EXPECT_EQ(strlen(path), size_t(n));
    EXPECT_NE(strstr(path, "tests_kernel_loader"), nullptr) << path;

    // A path cut short is reported by a result equal to the buffer's size (whether the buffer is
    // then terminated differs between Windows versions).
    char small[6];
    memset(small, 'x', sizeof(small));
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), DWORD(sizeof(small)));
    EXPECT_EQ(0, strncmp(small, path, sizeof(small) - 1));
}

TEST(LoadLibraryExA, LoadsByFullPathAndFindsNoBareNameOutsideTheSearchPath) {
    const std::string library = kLoaderDir + "/all-accept/QLXPerformanceLib.dll";
    HMODULE module = LoadLibraryExA(library.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "Optimized_SobelX"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "Optimized_NoSuchEntryPoint"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));

    // Nothing of that name lies beside this executable or in the system's directories.
    EXPECT_EQ(LoadLibraryExA("QLXPerformanceLib.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS), nullptr);
}

}  // namespace
