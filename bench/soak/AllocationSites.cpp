#include "AllocationSites.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SOAK_SITES_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SOAK_SITES_DISABLED 1
#endif
#endif

#if !defined(SOAK_SITES_DISABLED)

// glibc's allocator under its own names: the replacements below hand every call on to these.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Fixed tables, so that counting never allocates. Block slots: a power of two, kept at most half full
// (the demo holds about a hundred blocks between frames).
const size_t kBlockSlots = size_t(1) << 17;
const size_t kSiteSlots = 2 * AllocationSites::kMostSites;

struct Block {
    uintptr_t address;  // 0: empty slot
    uint32_t site;      // index into sites + 1
    uint32_t size;      // requested size, saturated
};

struct SiteSlot {
    uintptr_t caller;  // 0: empty slot
    uint32_t order;    // index into sites
};

Block blocks[kBlockSlots];
SiteSlot siteSlots[kSiteSlots];
AllocationSites::Site sites[AllocationSites::kMostSites];
size_t siteCount = 0;
size_t liveBlocks = 0;
long long overflows = 0;
bool counting = false;
std::atomic_flag lock = ATOMIC_FLAG_INIT;

class CLock {
public:
    CLock() {
        while (lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~CLock() { lock.clear(std::memory_order_release); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
};

size_t Hash(uintptr_t value, size_t slots) {
    return size_t((uint64_t(value) * 0x9E3779B97F4A7C15ull) >> 20) & (slots - 1);
}

// The site of a caller, made on first sight; 0 when the site table is full. At most half the slots
// are ever taken, so every probe ends at the caller's slot or at an empty one.
uint32_t SiteOf(uintptr_t caller) {
    for (size_t i = Hash(caller, kSiteSlots);; i = (i + 1) & (kSiteSlots - 1)) {
        if (siteSlots[i].caller == caller) {
            return siteSlots[i].order + 1;
        }
        if (siteSlots[i].caller == 0) {
            if (siteCount == AllocationSites::kMostSites) {
                return 0;
            }
            siteSlots[i].caller = caller;
            siteSlots[i].order = uint32_t(siteCount);
            sites[siteCount].caller = caller;
            ++siteCount;
            return uint32_t(siteCount);
        }
    }
}

void Note(void* address, size_t size, uintptr_t caller) {
    if (address == nullptr) {
        return;
    }
    CLock held;
    if (!counting) {
        return;
    }
    const uint32_t site = SiteOf(caller);
    if (site == 0 || liveBlocks >= kBlockSlots / 2) {
        ++overflows;
        return;
    }
    const uintptr_t key = reinterpret_cast<uintptr_t>(address);
    size_t i = Hash(key >> 4, kBlockSlots);
    while (blocks[i].address != 0) {
        i = (i + 1) & (kBlockSlots - 1);
    }
    const uint32_t stored = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
    blocks[i] = {key, site, stored};
    ++liveBlocks;
    AllocationSites::Site& s = sites[site - 1];
    s.live++;
    s.bytes += stored;
    s.made++;
}

// Linear probing with backward-shift deletion: the entries after the freed slot move up so that
// every probe sequence stays unbroken, without tombstones.
void Forget(void* address) {
    if (address == nullptr) {
        return;
    }
    CLock held;
    if (!counting) {
        return;
    }
    const uintptr_t key = reinterpret_cast<uintptr_t>(address);
    size_t i = Hash(key >> 4, kBlockSlots);
    while (blocks[i].address != key) {
        if (blocks[i].address == 0) {
            return;  // made before Start, or not counted
        }
        i = (i + 1) & (kBlockSlots - 1);
    }
    AllocationSites::Site& s = sites[blocks[i].site - 1];
    s.live--;
    s.bytes -= blocks[i].size;
    --liveBlocks;
    size_t hole = i;
    for (size_t j = (i + 1) & (kBlockSlots - 1); blocks[j].address != 0; j = (j + 1) & (kBlockSlots - 1)) {
        const size_t home = Hash(blocks[j].address >> 4, kBlockSlots);
        // The entry at j may fill the hole unless its home lies cyclically in (hole, j].
        const bool homeAfterHole = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!homeAfterHole) {
            blocks[hole] = blocks[j];
            hole = j;
        }
    }
    blocks[hole] = {0, 0, 0};
}

#define CALLER reinterpret_cast<uintptr_t>(__builtin_return_address(0))

void* Fresh(size_t size, uintptr_t caller) {
    void* block = __libc_malloc(size == 0 ? 1 : size);
    Note(block, size, caller);
    return block;
}

void* FreshAligned(size_t alignment, size_t size, uintptr_t caller) {
    void* block = __libc_memalign(alignment, size == 0 ? 1 : size);
    Note(block, size, caller);
    return block;
}

}  // namespace

extern "C" {

__attribute__((noinline)) void* malloc(size_t size) noexcept {
    void* block = __libc_malloc(size);
    Note(block, size, CALLER);
    return block;
}

__attribute__((noinline)) void* calloc(size_t count, size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    Note(block, count * size, CALLER);
    return block;
}

__attribute__((noinline)) void* realloc(void* block, size_t size) noexcept {
    void* moved = __libc_realloc(block, size);
    // glibc frees the block for a size of 0 and keeps it when the call fails.
    if (moved != nullptr || size == 0) {
        Forget(block);
        Note(moved, size, CALLER);
    }
    return moved;
}

__attribute__((noinline)) void free(void* block) noexcept {
    Forget(block);
    __libc_free(block);
}

__attribute__((noinline)) void* memalign(size_t alignment, size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    Note(block, size, CALLER);
    return block;
}

__attribute__((noinline)) void* aligned_alloc(size_t alignment, size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    Note(block, size, CALLER);
    return block;
}

__attribute__((noinline)) int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    Note(block, size, CALLER);
    *result = block;
    return 0;
}

__attribute__((noinline)) void* valloc(size_t size) noexcept {
    void* block = __libc_memalign(4096, size);
    Note(block, size, CALLER);
    return block;
}

__attribute__((noinline)) void* pvalloc(size_t size) noexcept {
    void* block = __libc_memalign(4096, (size + 4095) & ~size_t(4095));
    Note(block, size, CALLER);
    return block;
}

}  // extern "C"

// Operator new takes the block from glibc itself, so that the site is the new expression's caller,
// not the operator's call to malloc.
__attribute__((noinline)) void* operator new(size_t size) {
    void* block = Fresh(size, CALLER);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
__attribute__((noinline)) void* operator new[](size_t size) {
    void* block = Fresh(size, CALLER);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
__attribute__((noinline)) void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Fresh(size, CALLER);
}
__attribute__((noinline)) void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Fresh(size, CALLER);
}
__attribute__((noinline)) void* operator new(size_t size, std::align_val_t alignment) {
    void* block = FreshAligned(size_t(alignment), size, CALLER);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
__attribute__((noinline)) void* operator new[](size_t size, std::align_val_t alignment) {
    void* block = FreshAligned(size_t(alignment), size, CALLER);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
__attribute__((noinline)) void* operator new(size_t size, std::align_val_t alignment,
                                             const std::nothrow_t&) noexcept {
    return FreshAligned(size_t(alignment), size, CALLER);
}
__attribute__((noinline)) void* operator new[](size_t size, std::align_val_t alignment,
                                               const std::nothrow_t&) noexcept {
    return FreshAligned(size_t(alignment), size, CALLER);
}

void operator delete(void* block) noexcept {
    Forget(block);
    __libc_free(block);
}
void operator delete[](void* block) noexcept {
    Forget(block);
    __libc_free(block);
}
void operator delete(void* block, size_t) noexcept {
    Forget(block);
    __libc_free(block);
}
void operator delete[](void* block, size_t) noexcept {
    Forget(block);
    __libc_free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Forget(block);
    __libc_free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Forget(block);
    __libc_free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    Forget(block);
    __libc_free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    Forget(block);
    __libc_free(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    Forget(block);
    __libc_free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    Forget(block);
    __libc_free(block);
}

namespace AllocationSites {

bool Available() {
    return true;
}

void Start() {
    // Touch every page of the tables now, so that their resident size is the same all run long.
    memset(blocks, 0, sizeof(blocks));
    memset(siteSlots, 0, sizeof(siteSlots));
    CLock held;
    counting = true;
}

void Snapshot(std::vector<Site>* out) {
    out->clear();
    CLock held;
    const size_t room = out->capacity();
    for (size_t i = 0; i < siteCount && i < room; ++i) {
        out->push_back(sites[i]);
    }
}

long long Overflows() {
    CLock held;
    return overflows;
}

size_t TableBytes() {
    return sizeof(blocks) + sizeof(siteSlots) + sizeof(sites);
}

}  // namespace AllocationSites

#else  // a sanitizer's allocator is in charge

namespace AllocationSites {

bool Available() {
    return false;
}
void Start() {}
void Snapshot(std::vector<Site>* sites) {
    sites->clear();
}
long long Overflows() {
    return 0;
}
size_t TableBytes() {
    return 0;
}

}  // namespace AllocationSites

#endif

namespace {

// Where the main program is loaded: addresses in it less this are the ones its symbol table uses.
int FindMainProgram(struct dl_phdr_info* info, size_t, void* data) {
    *static_cast<uintptr_t*>(data) = uintptr_t(info->dlpi_addr);
    return 1;  // the first entry is the main program
}

// addr2line's "function\nfile:line\n" for each program-relative address, or empty when it fails.
// It reads the symbol table of the program itself, which names the functions that have no dynamic
// symbol (everything in an anonymous namespace).
std::vector<std::string> AskAddr2line(const std::vector<uintptr_t>& addresses) {
    std::vector<std::string> names;
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0 || addresses.empty()) {
        return names;
    }
    program[length] = '\0';
    std::vector<std::string> words = {"addr2line", "-f", "-C", "-e", program};
    for (uintptr_t a : addresses) {
        char hex[32];
        snprintf(hex, sizeof(hex), "%#lx", static_cast<unsigned long>(a));
        words.push_back(hex);
    }
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        return names;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "addr2line", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return names;
    }
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    if (lines.size() != 2 * addresses.size()) {
        return names;
    }
    for (size_t i = 0; i < addresses.size(); ++i) {
        names.push_back(lines[2 * i] + " (" + lines[2 * i + 1] + ")");
    }
    return names;
}

}  // namespace

namespace AllocationSites {

std::vector<std::string> Describe(const std::vector<uintptr_t>& callers) {
    uintptr_t programBase = 0;  // the load bias, which addr2line's addresses leave out
    dl_iterate_phdr(FindMainProgram, &programBase);
    Dl_info self;
    const void* programStart =
        dladdr(reinterpret_cast<void*>(&FindMainProgram), &self) != 0 ? self.dli_fbase : nullptr;
    std::vector<std::string> names(callers.size());
    std::vector<size_t> inProgram;
    std::vector<uintptr_t> programAddresses;
    for (size_t i = 0; i < callers.size(); ++i) {
        // The return address is one past the call; the call itself is what the tools should name.
        const uintptr_t call = callers[i] - 1;
        char text[1024];
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(call), &info) == 0 || info.dli_fname == nullptr) {
            snprintf(text, sizeof(text), "%#lx", static_cast<unsigned long>(call));
            names[i] = text;
            continue;
        }
        const char* library = strrchr(info.dli_fname, '/');
        library = library != nullptr ? library + 1 : info.dli_fname;
        snprintf(text, sizeof(text), "%s+%#lx", library,
                 static_cast<unsigned long>(call - reinterpret_cast<uintptr_t>(info.dli_fbase)));
        names[i] = text;
        if (info.dli_fbase == programStart) {
            inProgram.push_back(i);
            programAddresses.push_back(call - programBase);
        }
        if (info.dli_sname != nullptr) {
            int status = 0;
            char* readable = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            snprintf(text, sizeof(text), "%s+%#lx (%s)",
                     status == 0 && readable != nullptr ? readable : info.dli_sname,
                     static_cast<unsigned long>(call - reinterpret_cast<uintptr_t>(info.dli_saddr)), library);
            free(readable);
            names[i] = text;
        }
    }
    const std::vector<std::string> found = AskAddr2line(programAddresses);
    for (size_t k = 0; k < found.size(); ++k) {
        if (found[k].compare(0, 2, "??") != 0) {
            names[inProgram[k]] = found[k];
        }
    }
    return names;
}

}  // namespace AllocationSites
