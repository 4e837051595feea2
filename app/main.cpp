#include "app/HoughCirclesDemo.h"

// The demo takes no arguments; every parameter is a default changed with the sliders.
int main() {
    CHoughCirclesDemo demo;
    return demo.Run();
}
