#include "app/DemoOptions.h"
#include "app/HoughCirclesDemo.h"

// Without arguments the demo opens geometric_scene.bmp; every parameter is a default changed with
// the sliders. Bad arguments end it with the usage before any window is made.
int main(int argc, char** argv) {
    DemoOptions options;
    const int exitCode = HandleDemoCommandLine(argc, argv, &options);
    if (exitCode >= 0) {
        return exitCode;
    }
    CHoughCirclesDemo demo(options);
    return demo.Run();
}
