#include <cstdio>
#include <new>

#include "app/HoughCirclesDemo.h"

// The demo takes no arguments; every parameter is a default changed with the sliders. The toolkit
// reports memory that runs out through its records; memory that the windowing code cannot have
// still ends the program with one line instead of an abort.
int main() {
    try {
        CHoughCirclesDemo demo;
        return demo.Run();
    } catch (const std::bad_alloc&) {
        printf("error: out of memory\n");
        return 1;
    }
}
