// BMP and PNM readers.
#include "image/Image8.h"

bool CImage8::ReadImageFile(const char*) {
    return false;
}
bool CImage8::ReadBmpFile(const char*) {
    return false;
}
bool CImage8::ReadPnmFile(const char*) {
    return false;
}
