#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Files for the fuzz targets, all inside one private temporary folder that the process makes for
// itself (mkdtemp under $TMPDIR, mode 0700) and empties and removes at exit. Names handed in are
// plain file names of that folder: nothing outside it is ever created, opened or deleted.
namespace FuzzFiles {

// The folder, made on first use. The process ends if it cannot be made.
const std::string& PrivateFolder();

// True for a name that can only mean an entry of the folder: not empty, not ".", no '/', no "..".
bool IsPlainName(const std::string& name);

// Writes the bytes to the plain file `name` of the folder, replacing an earlier file of that name.
// Returns the full path, or "" when the name is not plain or the write failed.
std::string WriteFile(const std::string& name, const uint8_t* data, size_t size);

// Removes the plain file `name` of the folder, if it is there.
void RemoveFile(const std::string& name);

// Runs fn with the folder as the current directory and restores the old one afterwards, so that a
// bare name given to the code under test resolves inside the folder.
void RunInFolder(void (*fn)(void*), void* context);

}  // namespace FuzzFiles
