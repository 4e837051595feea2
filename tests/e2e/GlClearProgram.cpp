// A small program with one GL widget: it clears the widget to a colour, reads a pixel back with
// glReadPixels, prints it, and keeps the picture up until its window is closed.
#include <GL/gl.h>

#include <cstdio>

#include "gui/ApplicationHandlerInterface.h"
#include "gui/MainWindowInterface.h"
#include "gui/Windowing.h"

namespace {

void Clear() {
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

int main() {
    CApplicationHandlerInterface* application = CreateApplicationHandler();
    CMainWindowInterface* window = CreateMainWindow(0, 0, 200, 150, "GL Clear");
    WidgetHandle gl = window->AddGLWidget(40, 30, 120, 90);
    if (gl == nullptr) {
        std::printf("no GL widget\n");
        return 2;
    }
    window->Show(nullptr);
    window->MakeGLCurrent(gl);
    Clear();
    unsigned char pixel[4] = {};
    glReadPixels(60, 45, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    window->SwapGLBuffers(gl);
    std::printf("read %d %d %d\n", pixel[0], pixel[1], pixel[2]);
    std::fflush(stdout);
    // Redrawn on every pass, as a GL application does, so exposures never leave it empty.
    while (!application->ProcessEvents()) {
        Clear();
        window->SwapGLBuffers(gl);
    }
    delete window;
    delete application;
    return 0;
}
