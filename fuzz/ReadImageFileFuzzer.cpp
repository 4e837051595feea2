// ReadImageFile with arbitrary names. Input: one flag byte (bit 0: create the file), the name up
// to the first line feed or NUL, then the file's contents. Names are plain names of the private
// folder and are resolved inside it; any other name is dropped before anything is touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "fuzz/ReaderChecks.h"
#include "image/Image8.h"

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The six extensions that pick a reader; any other name is refused without touching the image.
bool HasReaderExtension(const std::string& name) {
    for (const char* ext : {".bmp", ".BMP", ".pgm", ".PGM", ".ppm", ".PPM"}) {
        if (EndsWith(name, ext)) {
            return true;
        }
    }
    return false;
}

struct ReadCall {
    const std::string* name;
    CImage8* image;
    bool result;
};

void Read(void* context) {
    ReadCall* call = static_cast<ReadCall*>(context);
    call->result = call->image->ReadImageFile(call->name->c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool create = (data[0] & 1) != 0;
    size_t end = 1;
    while (end < size && data[end] != '\n' && data[end] != '\0') {
        ++end;
    }
    const std::string name(reinterpret_cast<const char*>(data + 1), end - 1);
    if (!FuzzFiles::IsPlainName(name) || name.size() > 200) {
        return 0;
    }
    const size_t contentStart = end < size ? end + 1 : size;
    if (create && FuzzFiles::WriteFile(name, data + contentStart, size - contentStart).empty()) {
        return 0;
    }

    CWrappingImage wrapped;
    ReadCall call{&name, &wrapped.image, false};
    FuzzFiles::RunInFolder(Read, &call);
    if (HasReaderExtension(name)) {
        CheckReadResult(wrapped.image, call.result);
    } else if (call.result || wrapped.image.pixels != wrapped.buffer || wrapped.image.width != 3 ||
               wrapped.image.height != 2 || wrapped.image.type != CImage8::eGrayScale) {
        abort();  // an unknown extension must leave the image exactly as it was
    }
    if (create) {
        FuzzFiles::RemoveFile(name);
    }
    return 0;
}
