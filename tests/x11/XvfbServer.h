// A private X server for one test: Xvfb on a display number that it picks itself (-displayfd),
// so tests running in parallel never share or guess a display.
#pragma once

#include <sys/types.h>

#include <string>

class CXvfbServer {
public:
    CXvfbServer() = default;
    ~CXvfbServer();
    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;

    // Starts the server and waits until it accepts connections. On failure `why` says what went
    // wrong, for the test to skip with.
    bool Start(int width, int height, bool sharedMemory, std::string* why);
    // ":N", for DISPLAY.
    const std::string& DisplayName() const { return displayName; }
    // Kills the server at once (SIGKILL), as a crash or a lost connection would end it.
    void Kill();
    bool IsRunning() const { return pid > 0; }

private:
    pid_t pid = -1;
    std::string displayName;
};
