#include <cstdio>
#include <new>

#include "app/DemoOptions.h"
#include "app/HoughCirclesDemo.h"

// Without arguments the demo opens geometric_scene.bmp; every parameter is a default changed with
// the sliders. Bad arguments end it with the usage before any window is made. The toolkit reports
// memory that runs out through its records; memory that the windowing code cannot have still ends
// the program with one line instead of an abort.
int main(int argc, char** argv) {
    DemoOptions options;
    const int exitCode = HandleDemoCommandLine(argc, argv, &options);
    if (exitCode >= 0) {
        return exitCode;
    }
    try {
        CHoughCirclesDemo demo(options);
        return demo.Run();
    } catch (const std::bad_alloc&) {
        printf("error: out of memory\n");
        return 1;
    }
}
