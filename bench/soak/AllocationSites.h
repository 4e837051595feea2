// Every heap block of the process, counted by the code that asked for it. The program that links
// AllocationSites.cpp has its malloc family and its operator new and delete replaced by versions that
// hand the work to glibc's allocator and note, for each block, the return address of the call that
// made it: the place in the caller's code, so every block a given line of code keeps is one site.
// A block that realloc or a container's regrowth replaces stays with its site as a rule (the regrowth
// is one place in the container's code, whichever caller grows it), so a capacity that reaches a new
// largest size changes a site's live bytes, not its live count; a block never freed raises the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace AllocationSites {

// The most sites counted; blocks from further sites are overflows.
const size_t kMostSites = 2048;

struct Site {
    uintptr_t caller = 0;  // return address into the code that called the allocator
    long long live = 0;    // blocks made here and not yet freed
    long long bytes = 0;   // their requested sizes
    long long made = 0;    // blocks made here since the start
};

// False where the program is built with a sanitizer, whose own allocator the hooks must not replace.
bool Available();

// Starts the counting (blocks made before are not counted, and their frees are ignored).
void Start();

// Every site seen since Start, in the order first seen. Taken under the allocator's lock, into
// storage reserved by the caller's vector beforehand, so that taking it allocates nothing.
void Snapshot(std::vector<Site>* sites);

// Sites the counting could not hold (its fixed tables full); a snapshot then misses blocks.
long long Overflows();

// Bytes of the tables themselves, all of them resident from Start on.
size_t TableBytes();

// A readable name for each caller address: the function and source line that addr2line gives for the
// program's own code, "function+0xoffset (library)" elsewhere, the bare address as a last resort.
// Allocates; for the report at the end.
std::vector<std::string> Describe(const std::vector<uintptr_t>& callers);

}  // namespace AllocationSites
