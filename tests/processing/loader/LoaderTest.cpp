#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/processing/loader/EntryPointNames.h"

namespace {

// The folders that hold a copy of the probe, each beside its own test library (or none).
const std::string kLoaderDir = LOADER_DIR;
const std::string kProbe = LOADER_PROBE;

// Runs program in the working directory dir and returns what it wrote on standard output, with
// a note of a non-zero exit status. Line ends are taken as "\n" (Windows writes "\r\n").
std::string RunIn(const std::string& dir, const std::string& program) {
    std::string output;
    int status = -1;
#if defined(_WIN32)
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return "CreatePipe failed";
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + program + "\"";
    const BOOL started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        dir.c_str(), &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return "CreateProcess failed";
    }
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &n, nullptr) && n > 0) {
        output.append(buffer, n);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    status = int(exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
#else
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (chdir(dir.c_str()) == 0) {
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        output.append(buffer, size_t(n));
    }
    close(fds[0]);
    int wstatus = 0;
    if (child > 0 && waitpid(child, &wstatus, 0) == child) {
        status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
#endif
    std::string text;
    for (char c : output) {
        if (c != '\r') {
            text += c;
        }
    }
    if (status != 0) {
        text += "exit status " + std::to_string(status) + "\n";
    }
    return text;
}

std::string RunProbeIn(const std::string& variant) {
    const std::string dir = kLoaderDir + "/" + variant;
    return RunIn(dir, dir + "/" + kProbe);
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

const char kInfo[] = "info: loaded QLX performance library";

// What the probe prints when the operations run their own code.
const std::vector<std::string> kOwnErrors = {
    "error: input and output image do not match for ImageProcessor::ConvertImage",
    "error: input and output image do not match for ImageProcessor::GaussianSmooth3x3",
    "error: input and output image do not match for ImageProcessor::SobelX",
    "error: input and output image do not match for ImageProcessor::SobelY",
    "error: input and output image do not match for ImageProcessor::Canny",
    "error: input image must be of type eGrayScale for ImageProcessor::Canny (list)",
};

// What the test library's six entry points print, with the arguments exactly as passed.
const std::vector<std::string> kLibraryCalls = {
    "library: Optimized_ConvertImage 1 null",
    "library: Optimized_GaussianSmooth3x3",
    "library: Optimized_SobelX 1",
    "library: Optimized_SobelY 0",
    "library: Optimized_Canny 0 -5",
    "library: Optimized_Canny_List 7 9",
};

// The lines for every entry point missing from a library that exports none of them, or only the
// six that the operations call.
std::vector<std::string> MissingLines(bool calledOnesPresent) {
    const std::set<std::string> called = {
        "Optimized_GaussianSmooth3x3", "Optimized_SobelX",      "Optimized_SobelY", "Optimized_Canny",
        "Optimized_Canny_List",        "Optimized_ConvertImage"};
    std::vector<std::string> lines;
    for (int i = 0; i < kEntryPointCount; ++i) {
        if (!(calledOnesPresent && called.count(kEntryPointNames[i]))) {
            lines.push_back(std::string("couldn't load symbol: '") + kEntryPointNames[i] + "'");
        }
    }
    return lines;
}

std::vector<std::string> OwnWork() {
    std::vector<std::string> lines = kOwnErrors;
    lines.push_back("probe: smoothed 64");
    return lines;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PerformanceLibLoader, WithoutALibraryNothingIsPrinted) {
    EXPECT_EQ(RunProbeIn("absent"), Lines(OwnWork()));
}

TEST(PerformanceLibLoader, ALibraryWithoutEntryPointsReportsAll49InOrder) {
    const std::vector<std::string> missing = MissingLines(false);
    ASSERT_EQ(missing.size(), 49u);
    EXPECT_EQ(RunProbeIn("none"), Lines(Concat(Concat(missing, {kInfo}), OwnWork())));
}

// Entry points that return non-zero take over the whole operation: no check, no message, no work.
TEST(PerformanceLibLoader, AcceptingEntryPointsSuppressTheOperations) {
    const std::vector<std::string> accepted =
        Concat(kLibraryCalls, {"library: Optimized_GaussianSmooth3x3", "probe: smoothed 0"});
    EXPECT_EQ(RunProbeIn("all-accept"), Lines(Concat({kInfo}, accepted)));

    const std::vector<std::string> missing = MissingLines(true);
    ASSERT_EQ(missing.size(), 43u);
    EXPECT_EQ(RunProbeIn("called-accept"), Lines(Concat(Concat(missing, {kInfo}), accepted)));
}

// Entry points that return 0 are consulted on every call, and the operations then run in full.
TEST(PerformanceLibLoader, DecliningEntryPointsLetTheOperationsRun) {
    std::vector<std::string> expected = {kInfo};
    for (size_t i = 0; i < kLibraryCalls.size(); ++i) {
        expected.push_back(kLibraryCalls[i]);
        expected.push_back(kOwnErrors[i]);
    }
    expected.push_back("library: Optimized_GaussianSmooth3x3");
    expected.push_back("probe: smoothed 64");
    EXPECT_EQ(RunProbeIn("all-decline"), Lines(expected));
}

// A library planted in the current directory is not loaded: only the executable's own directory
// and the system's are searched.
TEST(PerformanceLibLoader, TheCurrentDirectoryIsNotSearched) {
    EXPECT_EQ(RunIn(kLoaderDir + "/all-accept", kLoaderDir + "/absent/" + kProbe), Lines(OwnWork()));
}

#if !defined(_WIN32)
// Nor through an element of LD_LIBRARY_PATH that the system's own search would take for it or for a
// folder below it: an empty or a relative one. An absolute one is searched.
TEST(PerformanceLibLoader, NoLibraryPathElementLeadsToTheCurrentDirectory) {
    const char* saved = getenv("LD_LIBRARY_PATH");
    const std::string kept = saved != nullptr ? saved : "";
    const std::string planted = kLoaderDir + "/all-accept";
    const std::string probe = kLoaderDir + "/absent/" + kProbe;
    for (const char* path :
         {"/nonexistent:", ":/nonexistent", "/nonexistent::/other", ".", "../all-accept"}) {
        setenv("LD_LIBRARY_PATH", path, 1);
        EXPECT_EQ(RunIn(planted, probe), Lines(OwnWork())) << "LD_LIBRARY_PATH=" << path;
    }
    setenv("LD_LIBRARY_PATH", planted.c_str(), 1);
    EXPECT_EQ(RunIn(kLoaderDir, probe).rfind("info: loaded QLX performance library\n", 0), 0u);
    if (saved != nullptr) {
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    } else {
        unsetenv("LD_LIBRARY_PATH");
    }
}
#endif

}  // namespace
