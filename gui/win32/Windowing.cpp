/*
 * Creates the Win32 implementations behind the toolkit's window and application interfaces,
 * allocating a new object on each call.
 */
#include "gui/Windowing.h"

#include "gui/win32/Win32ApplicationHandler.h"
#include "gui/win32/Win32MainWindow.h"

CApplicationHandlerInterface* CreateApplicationHandler() {
    return new CWin32ApplicationHandler();
}

CMainWindowInterface* CreateMainWindow(int x, int y, int width, int height, const char* title) {
    return new CWin32MainWindow(x, y, width, height, title);
}
