// The project's stand-in for <windows.h> on hosts without the Win32 API. It declares only what the
// toolkit calls, with the public API's names, signatures, field orders and constant values.
#pragma once

#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/types.h"
#include "win32/user.h"
