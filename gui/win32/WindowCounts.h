#pragma once

// Process-wide counts by which closing windows ends the application: the main windows whose
// construction got past the class registration and which still exist, and the close requests
// those windows have received.
extern int openWindowCount;
extern int closedWindowCount;
