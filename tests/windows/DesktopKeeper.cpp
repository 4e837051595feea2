// Keeps Wine's desktop open for a whole test run. The first program that touches the desktop makes
// Wine start the desktop's process, which inherits that program's standard streams and keeps them
// open as long as it runs: under ctest that would be one test's output pipe, and ctest would wait
// for it until the desktop closes. Started first, with its streams closed, this program takes that
// place; it waits until it is ended. Once the desktop is up it makes the file named by its argument.
#include <windows.h>

int main(int argc, char** argv) {
    // A message-only window: attached to the desktop, never shown.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        return 1;
    }
    if (argc > 1) {
        HANDLE ready =
            CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ready != INVALID_HANDLE_VALUE) {
            CloseHandle(ready);
        }
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
    }
    DestroyWindow(window);
    return 0;
}
