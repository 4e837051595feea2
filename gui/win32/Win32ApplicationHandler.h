#pragma once

#include "gui/ApplicationHandlerInterface.h"

// Prepares the common controls when it is made, and pumps the thread's message queue without
// waiting when the application polls it.
class CWin32ApplicationHandler : public CApplicationHandlerInterface {
public:
    CWin32ApplicationHandler();
    ~CWin32ApplicationHandler() override;

    bool ProcessEvents() override;
    void Reset() override;
    int QuitCode() const override;

private:
    int quitCode = 0;  // wParam of the last WM_QUIT taken
};
