#include "capture/BitmapCapture.h"
