/*
 * Runs Xvfb as a child process owned by one object. Start forks it, waits on a pipe for the
 * display number and turns that into the display name; Kill and the destructor end the process and
 * collect its exit status. They share pid: a value above 0 means that there is a child to end, and
 * Kill sets it back to -1.
 */
#include "tests/x11/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kXvfb = "/usr/bin/Xvfb";

}  // namespace

CXvfbServer::~CXvfbServer() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        // Xvfb ends within milliseconds of SIGTERM; SIGKILL is the fallback for a stuck one.
        for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
            usleep(10000);
        }
        // If the loop has already collected the child, waitpid returns -1 here, so SIGKILL goes
        // just to one that still runs after about two seconds.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
}

bool CXvfbServer::Start(int width, int height, bool sharedMemory, std::string* why) {
    if (access(kXvfb, X_OK) != 0) {
        *why = std::string(kXvfb) + " is not installed (Debian package xvfb)";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = "pipe failed";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    // Everything the child needs is made before fork: it only redirects and execs.
    std::vector<const char*> argv = {kXvfb,          "-displayfd", fd.c_str(), "-screen", "0",
                                     screen.c_str(), "-nolisten",  "tcp",      "-noreset"};
    if (!sharedMemory) {
        argv.push_back("-extension");
        argv.push_back("MIT-SHM");
    }
    argv.push_back(nullptr);
    pid = fork();
    if (pid < 0) {
        *why = "fork failed";
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The server writes its display number to the pipe once it listens.
        fcntl(fds[1], F_SETFD, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(kXvfb, const_cast<char* const*>(argv.data()));
        // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the test program.
        _exit(127);
    }
    // With this copy of the write end closed, a child that dies early ends the read at once
    // instead of after 20 seconds.
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces and is complete at the newline: a 7 and a newline give ":7".
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        *why = "Xvfb did not report a display number";
        // Collects the child and resets pid, so IsRunning turns false.
        Kill();
        return false;
    }
    displayName = ":" + number.substr(0, number.find('\n'));
    return true;
}

void CXvfbServer::Kill() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
}
