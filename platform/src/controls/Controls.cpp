// The standard controls: "button" (push button and check box), "static", "edit", "combobox" (drop-
// down list) and, after InitCommonControls, the trackbar "msctls_trackbar32". Each paints itself
// and notifies its parent as the Windows controls do.
#include <windows.h>

#include <commctrl.h>

#include "platform/src/controls/Control.h"

namespace platform {

namespace {

void RegisterSystem(const char* name, WNDPROC procedure, UINT style) {
    WindowClass c;
    c.name = name;
    c.procedure = procedure;
    c.style = style;
    c.system = true;
    RegisterClassRecord(c);
}

}  // namespace

void RegisterSystemClasses() {
    RegisterSystem("button", controls::ButtonProcedure, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
    RegisterSystem("static", controls::StaticProcedure, CS_DBLCLKS | CS_PARENTDC);
    RegisterSystem("edit", controls::EditProcedure, CS_DBLCLKS | CS_PARENTDC);
    RegisterSystem("combobox", controls::ComboProcedure, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
}

void RegisterCommonControlClasses() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        RegisterSystem(TRACKBAR_CLASSA, controls::TrackbarProcedure, CS_HREDRAW | CS_VREDRAW);
    }
}

}  // namespace platform

extern "C" {

void WINAPI InitCommonControls() {
    platform::RegisterCommonControlClasses();
}

}  // extern "C"
