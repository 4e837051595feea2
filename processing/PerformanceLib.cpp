// The entry-point table of the optional acceleration library and the loader that fills it before
// main.
#include "processing/PerformanceLib.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "processing/PerformanceLibLoader.h"

// Holds one function pointer per entry point of an optional DLL, and fills them from a static
// object whose constructor loads the library and looks each name up. The pointers start null by
// constant initialisation, which comes before any constructor runs, so the loader's results are
// not overwritten by these initialisers. If the DLL cannot be loaded the pointers stay null, and
// if a single export is absent only its pointer is null, so each has to be tested on its own. The
// loader's destructor releases the library at exit.
OptimizedGaussianSmooth3x3Function Optimized_GaussianSmooth3x3 = nullptr;
OptimizedFunction Optimized_GaussianSmooth5x5 = nullptr;
OptimizedFunction Optimized_PrewittX = nullptr;
OptimizedFunction Optimized_PrewittY = nullptr;
OptimizedFunction Optimized_CalculateGradientImageSobel = nullptr;
OptimizedSobelFunction Optimized_SobelX = nullptr;
OptimizedSobelFunction Optimized_SobelY = nullptr;
OptimizedFunction Optimized_CalculateGradientImagePrewitt = nullptr;
OptimizedFunction Optimized_Laplace1 = nullptr;
OptimizedFunction Optimized_Laplace2 = nullptr;
OptimizedCannyFunction Optimized_Canny = nullptr;
OptimizedCannyListFunction Optimized_Canny_List = nullptr;
OptimizedFunction Optimized_Erode3x3 = nullptr;
OptimizedFunction Optimized_Dilate3x3 = nullptr;
OptimizedFunction Optimized_ThresholdBinarize = nullptr;
OptimizedFunction Optimized_ThresholdBinarizeInverse = nullptr;
OptimizedFunction Optimized_ThresholdFilter = nullptr;
OptimizedFunction Optimized_ThresholdFilterInverse = nullptr;
OptimizedFunction Optimized_CalculateHSVImage = nullptr;
OptimizedFunction Optimized_ApplyAffinePointOperation = nullptr;
OptimizedFunction Optimized_Amplify = nullptr;
OptimizedFunction Optimized_Invert = nullptr;
OptimizedFunction Optimized_FilterHSV2 = nullptr;
OptimizedFunction Optimized_Or = nullptr;
OptimizedFunction Optimized_Xor = nullptr;
OptimizedFunction Optimized_And = nullptr;
OptimizedFunction Optimized_Add = nullptr;
OptimizedFunction Optimized_AddWithSaturation = nullptr;
OptimizedFunction Optimized_Subtract = nullptr;
OptimizedFunction Optimized_SubtractWithSaturation = nullptr;
OptimizedFunction Optimized_AbsoluteDifference = nullptr;
OptimizedFunction Optimized_Average = nullptr;
OptimizedFunction Optimized_Max = nullptr;
OptimizedFunction Optimized_Min = nullptr;
OptimizedFunction Optimized_MaxValue = nullptr;
OptimizedFunction Optimized_MaxValue_Short = nullptr;
OptimizedFunction Optimized_MaxValue_Int = nullptr;
OptimizedFunction Optimized_MinValue = nullptr;
OptimizedFunction Optimized_MinValue_Short = nullptr;
OptimizedFunction Optimized_MinValue_Int = nullptr;
OptimizedFunction Optimized_MinMaxValue = nullptr;
OptimizedFunction Optimized_MinMaxValue_Short = nullptr;
OptimizedFunction Optimized_MinMaxValue_Int = nullptr;
OptimizedConvertImageFunction Optimized_ConvertImage = nullptr;
OptimizedFunction Optimized_CalculateHarrisInterestPoints = nullptr;
OptimizedFunction Optimized_NearestNeighbor_TrainGPU = nullptr;
OptimizedFunction Optimized_NearestNeighbor_ClassifyGPU = nullptr;
OptimizedFunction Optimized_NearestNeighbor_ClassifyBundleGPU = nullptr;
OptimizedFunction Optimized_NearestNeighbor_CleanupGPU = nullptr;

namespace {

// A bare file name, because it is used twice: as the name to search for, and as the part appended
// to the executable's directory in the fallback.
const char kLibraryName[] = "QLXPerformanceLib.dll";

// The process-wide loader: constructed during static initialisation, destroyed at exit. It lives
// in this file so that every program that can call an entry point also loads the library.
CPerformanceLibLoader performanceLibLoader;

// Function is deduced from the slot, so the declared type of each variable decides the cast.
// Nothing compares that type with the real signature of the export: changing a slot's type changes
// how the library is called, without any message from the compiler or at run time.
template <typename Function>
void Resolve(HMODULE library, const char* name, Function* slot) {
    const FARPROC address = GetProcAddress(library, name);
    // Through the generic function pointer type, which converts to any other without a warning.
    *slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
    // An absent export is reported but not fatal. Its slot has just been set to null, and the
    // caller goes on with the next name.
    if (address == nullptr) {
        printf("couldn't load symbol: '%s'\n", name);
        fflush(stdout);  // the line must survive a crash in the library that follows it
    }
}

// The library is taken from the application's directory or the system's directories only, never
// from the current directory, where a planted file would run inside the program. Windows versions
// that do not know the flag refuse it with ERROR_INVALID_PARAMETER; there the file is loaded by
// the full path of the executable's own directory.
HMODULE LoadFromTrustedDirectories(const char* name) {
    HMODULE library = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // The error code is read only after a failed load, and before another call can replace it. Any
    // failure other than the refused flag, such as a file that does not exist, ends here with null
    // and does not try the fallback.
    if (library != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) {
        return library;
    }
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Zero means the call failed. A path that does not fit is cut and reported with the full
    // buffer size, so a length equal to MAX_PATH counts as truncated too.
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;  // no path, or one cut short
    }
    // Ends as the index just after the last separator, so the separator stays in the prefix. For
    // C:\app\run.exe the separators are at 2 and 6, which gives 7.
    size_t directoryLength = 0;
    for (size_t i = 0; i < length; ++i) {
        if (path[i] == '\\' || path[i] == '/') {
            directoryLength = i + 1;
        }
    }
    const size_t nameLength = strlen(name);
    // Without a separator there is no directory, and the bare name would send the load below
    // through the default search order. The second test leaves room for the terminator: directory
    // and name may take at most MAX_PATH - 1 characters together.
    if (directoryLength == 0 || directoryLength + nameLength >= MAX_PATH) {
        return nullptr;
    }
    // Overwrites the executable's name in place; the extra byte copies the terminator. With a
    // directory length of 7 and the 21-character library name, 22 bytes go to indices 7 to 28.
    memcpy(path + directoryLength, name, nameLength + 1);
    return LoadLibraryA(path);
}

}  // namespace

// The handle has to be null before Load runs, since Load takes a non-null handle to mean that the
// work is done.
CPerformanceLibLoader::CPerformanceLibLoader() : libraryHandle(nullptr) {
    Load();
}

// Does nothing if the library was never loaded or has already been released.
CPerformanceLibLoader::~CPerformanceLibLoader() {
    Unload();
}

// Loads the library once and fills the whole table. A library that cannot be loaded is a normal
// outcome: the method returns without a message and leaves the handle and all slots null.
void CPerformanceLibLoader::Load() {
    if (libraryHandle != nullptr) {
        return;
    }
    HMODULE library = LoadFromTrustedDirectories(kLibraryName);
    if (library == nullptr) {
        return;
    }
    // Stored before the lookups, so the library counts as loaded, and will be released by Unload,
    // however many names turn out to be absent.
    libraryHandle = library;
    // Each line pairs an export name with the variable of the same name. The string must match the
    // export exactly, including case, and a new entry point needs both its definition above and a
    // line here.
    Resolve(library, "Optimized_GaussianSmooth3x3", &Optimized_GaussianSmooth3x3);
    Resolve(library, "Optimized_GaussianSmooth5x5", &Optimized_GaussianSmooth5x5);
    Resolve(library, "Optimized_PrewittX", &Optimized_PrewittX);
    Resolve(library, "Optimized_PrewittY", &Optimized_PrewittY);
    Resolve(library, "Optimized_CalculateGradientImageSobel", &Optimized_CalculateGradientImageSobel);
    Resolve(library, "Optimized_SobelX", &Optimized_SobelX);
    Resolve(library, "Optimized_SobelY", &Optimized_SobelY);
    Resolve(library, "Optimized_CalculateGradientImagePrewitt", &Optimized_CalculateGradientImagePrewitt);
    Resolve(library, "Optimized_Laplace1", &Optimized_Laplace1);
    Resolve(library, "Optimized_Laplace2", &Optimized_Laplace2);
    Resolve(library, "Optimized_Canny", &Optimized_Canny);
    Resolve(library, "Optimized_Canny_List", &Optimized_Canny_List);
    Resolve(library, "Optimized_Erode3x3", &Optimized_Erode3x3);
    Resolve(library, "Optimized_Dilate3x3", &Optimized_Dilate3x3);
    Resolve(library, "Optimized_ThresholdBinarize", &Optimized_ThresholdBinarize);
    Resolve(library, "Optimized_ThresholdBinarizeInverse", &Optimized_ThresholdBinarizeInverse);
    Resolve(library, "Optimized_ThresholdFilter", &Optimized_ThresholdFilter);
    Resolve(library, "Optimized_ThresholdFilterInverse", &Optimized_ThresholdFilterInverse);
    Resolve(library, "Optimized_CalculateHSVImage", &Optimized_CalculateHSVImage);
    Resolve(library, "Optimized_ApplyAffinePointOperation", &Optimized_ApplyAffinePointOperation);
    Resolve(library, "Optimized_Amplify", &Optimized_Amplify);
    Resolve(library, "Optimized_Invert", &Optimized_Invert);
    Resolve(library, "Optimized_FilterHSV2", &Optimized_FilterHSV2);
    Resolve(library, "Optimized_Or", &Optimized_Or);
    Resolve(library, "Optimized_Xor", &Optimized_Xor);
    Resolve(library, "Optimized_And", &Optimized_And);
    Resolve(library, "Optimized_Add", &Optimized_Add);
    Resolve(library, "Optimized_AddWithSaturation", &Optimized_AddWithSaturation);
    Resolve(library, "Optimized_Subtract", &Optimized_Subtract);
    Resolve(library, "Optimized_SubtractWithSaturation", &Optimized_SubtractWithSaturation);
    Resolve(library, "Optimized_AbsoluteDifference", &Optimized_AbsoluteDifference);
    Resolve(library, "Optimized_Average", &Optimized_Average);
    Resolve(library, "Optimized_Max", &Optimized_Max);
    Resolve(library, "Optimized_Min", &Optimized_Min);
    Resolve(library, "Optimized_MaxValue", &Optimized_MaxValue);
    Resolve(library, "Optimized_MaxValue_Short", &Optimized_MaxValue_Short);
    Resolve(library, "Optimized_MaxValue_Int", &Optimized_MaxValue_Int);
    Resolve(library, "Optimized_MinValue", &Optimized_MinValue);
    Resolve(library, "Optimized_MinValue_Short", &Optimized_MinValue_Short);
    Resolve(library, "Optimized_MinValue_Int", &Optimized_MinValue_Int);
    Resolve(library, "Optimized_MinMaxValue", &Optimized_MinMaxValue);
    Resolve(library, "Optimized_MinMaxValue_Short", &Optimized_MinMaxValue_Short);
    Resolve(library, "Optimized_MinMaxValue_Int", &Optimized_MinMaxValue_Int);
    Resolve(library, "Optimized_ConvertImage", &Optimized_ConvertImage);
    Resolve(library, "Optimized_CalculateHarrisInterestPoints", &Optimized_CalculateHarrisInterestPoints);
    Resolve(library, "Optimized_NearestNeighbor_TrainGPU", &Optimized_NearestNeighbor_TrainGPU);
    Resolve(library, "Optimized_NearestNeighbor_ClassifyGPU", &Optimized_NearestNeighbor_ClassifyGPU);
    Resolve(library, "Optimized_NearestNeighbor_ClassifyBundleGPU",
            &Optimized_NearestNeighbor_ClassifyBundleGPU);
    Resolve(library, "Optimized_NearestNeighbor_CleanupGPU", &Optimized_NearestNeighbor_CleanupGPU);
    // Printed once the DLL is loaded, even when some of the lookups above reported absent symbols.
    printf("info: loaded QLX performance library\n");
    fflush(stdout);
}

// The entry points keep their values: no operation runs after this.
void CPerformanceLibLoader::Unload() {
    if (libraryHandle == nullptr) {
        return;
    }
    // Gives back the one reference that Load took.
    FreeLibrary(libraryHandle);
    // Makes a second call harmless, such as the destructor running after an explicit Unload, and
    // lets Load start afresh.
    libraryHandle = nullptr;
}
