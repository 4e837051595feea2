#include "processing/ImageProcessor.h"
