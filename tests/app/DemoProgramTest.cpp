// Runs the demo program itself, as a user would start it, where it cannot show a window.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "TempDirectory.h"
#include "TestScenes.h"
#include "image/Image8.h"

namespace {

struct ProgramResult {
    bool finished;
    int exitCode;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts the demo in folder without a display and waits for it; a program still running after
// the deadline is killed and reported as not finished. The deadline only catches a hang: it is
// far above the time the program needs even on a loaded machine.
ProgramResult RunDemoWithoutDisplay(const TempDirectory& folder) {
    ProgramResult result = {false, -1, "", ""};
    const std::string outName = folder.File("stdout.txt");
    const std::string errName = folder.File("stderr.txt");
    const pid_t child = fork();
    if (child < 0) {
        return result;
    }
    if (child == 0) {
        if (chdir(folder.Path().c_str()) != 0) {
            _exit(127);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(127);
        }
        execl(DEMO_PROGRAM, DEMO_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (true) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            result.finished = true;
            break;
        }
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (result.finished && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = ReadFile(outName);
    result.err = ReadFile(errName);
    return result;
}

TEST(DemoProgram, WithoutDisplaySaysSoInOneLineAndFails) {
    TempDirectory folder;
    ASSERT_FALSE(folder.Path().empty());
    CImage8 scene(64, 48, CImage8::eRGBInterleaved, false);
    TestScenes::Fill(&scene, TestScenes::Rgb{200, 200, 200});
    ASSERT_TRUE(TestScenes::WriteBmp24(folder.File("geometric_scene.bmp"), scene));

    const ProgramResult result = RunDemoWithoutDisplay(folder);
    ASSERT_TRUE(result.finished) << "the demo kept running without a display";
    EXPECT_NE(0, result.exitCode);
    // The scene opened, so the failure is the missing display, told on standard error.
    EXPECT_EQ(std::string::npos, result.out.find("could not open camera"));
    ASSERT_GT(result.err.size(), 1u);
    EXPECT_EQ(result.err.size() - 1, result.err.find('\n')) << result.err;
}

TEST(DemoProgram, WithoutSceneReportsTheCameraAndExitsWithOne) {
    TempDirectory folder;
    ASSERT_FALSE(folder.Path().empty());
    const ProgramResult result = RunDemoWithoutDisplay(folder);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ("error: could not open camera\n", result.out);
    EXPECT_EQ("", result.err);
}

}  // namespace
