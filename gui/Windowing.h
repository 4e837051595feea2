#pragma once

#include "gui/ApplicationHandlerInterface.h"
#include "gui/MainWindowInterface.h"

// The factory functions: the Win32 implementations behind the abstract interfaces. The caller owns
// the result and deletes it through the virtual destructor.
CApplicationHandlerInterface* CreateApplicationHandler();
// x, y, width and height are those of the client area; the window starts hidden and without an
// event handler.
CMainWindowInterface* CreateMainWindow(int x, int y, int width, int height, const char* title);
