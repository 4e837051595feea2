// The OpenGL view: its pixel format, its rendering context and their release.
#include <windows.h>

#include <cstring>

#include "gui/win32/Warnings.h"
#include "gui/win32/WidgetRecords.h"

// A record that never got its rendering context was never added, and leaves the current context
// of the other GL widgets alone.
GLWidgetRecord::~GLWidgetRecord() {
    if (renderingContext != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        if (!wglDeleteContext(renderingContext)) {
            ShutdownWarn("Release Device Context Failed.");
        }
    }
    if (windowDC != nullptr && !ReleaseDC(window, windowDC)) {
        ShutdownWarn("Release Device Context Failed.");
    }
}

bool GLWidgetRecord::CreateContext() {
    windowDC = GetDC(window);
    if (windowDC == nullptr) {
        Warn("Couldn't create device context.");
        return false;
    }
    PIXELFORMATDESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 32;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    int format = ChoosePixelFormat(windowDC, &descriptor);
    if (!SetPixelFormat(windowDC, format, &descriptor)) {
        Warn("ERROR: SetPixelFormat failed");
        return false;
    }
    renderingContext = wglCreateContext(windowDC);
    if (renderingContext == nullptr) {
        Warn("ERROR: couldn't allocate HGLRC");
        return false;
    }
    wglMakeCurrent(windowDC, renderingContext);
    return true;
}

bool GLWidgetRecord::SwapGLBuffers() {
    SwapBuffers(windowDC);
    return true;
}

bool GLWidgetRecord::MakeGLCurrent() {
    wglMakeCurrent(windowDC, renderingContext);
    return true;
}
