#pragma once

#include "app/DemoOptions.h"
#include "capture/VideoCaptureInterface.h"

// The camera the options ask for: the bundled scene through CBitmapCapture, any image file
// through the toolkit's decoders, or a looping video file.
CVideoCaptureInterface* CreateDemoCapture(const DemoOptions& options);

// Why the capture did not open, as one "error: ..." line, or nothing for the bundled scene (the
// demo's own message says it all there).
void PrintDemoCaptureError(const DemoOptions& options, CVideoCaptureInterface* capture);
