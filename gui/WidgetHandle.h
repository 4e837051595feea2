#pragma once

#include <cstdint>

// The kinds of widget a main window creates; every widget record carries one.
enum WidgetKind : int32_t {
    eImageWidget = 0,
    eButton = 1,
    eLabel = 2,
    eCheckBox = 3,
    eTextEdit = 4,
    eSlider = 5,
    eComboBox = 6,
    eGLWidget = 7,
};

// Opaque handle of a widget record owned by its main window; null stands for no widget, and as a
// parent argument for the main window itself.
struct WidgetRecord;
typedef WidgetRecord* WidgetHandle;
