// Memory of frame-sized buffers (see FrameMemory.h).
//
// A buffer is one anonymous mapping: a header of kHeadBytes (the mapping's
// length, the buffer's and a mark) and the buffer after it. Under
// AddressSanitizer the header and the rest of the last page are poisoned, so
// that a write before or after the buffer is still reported as it was for
// heap memory.
#include "FrameMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define EKR_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define EKR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define EKR_POISON(p, n) ((void)(p), (void)(n))
#define EKR_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

struct Head {
    size_t szMapped; // bytes of the whole mapping, header included
    size_t szBytes;  // bytes of the buffer
    size_t szMark;   // kMark: the mapping is one of ours
};

constexpr size_t kHeadBytes = 64; // keeps the buffer 64-byte aligned
static_assert(sizeof(Head) <= kHeadBytes, "the header fits before the buffer");
constexpr size_t kMark = static_cast<size_t>(0x46524D45u); // "FRME"

std::atomic<size_t> g_szMapped{0}; // bytes of the mappings alive

size_t PageBytes()
{
    static const size_t page = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<size_t>(n) : static_cast<size_t>(4096);
    }();
    return page;
}

} // namespace

FrameMemory NewFrameMemory(size_t bytes)
{
    const size_t page = PageBytes();
    if (bytes > SIZE_MAX - kHeadBytes - page)
        return nullptr;
    const size_t mapped = (kHeadBytes + bytes + page - 1) / page * page;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    g_szMapped.fetch_add(mapped, std::memory_order_relaxed);
    auto* head = static_cast<Head*>(base);
    head->szMapped = mapped;
    head->szBytes = bytes;
    head->szMark = kMark;
    unsigned char* data = static_cast<unsigned char*>(base) + kHeadBytes;
    EKR_POISON(base, kHeadBytes);
    EKR_POISON(data + bytes, mapped - kHeadBytes - bytes);
    return FrameMemory(data);
}

void FrameMemoryRelease::operator()(unsigned char* p) const noexcept
{
    if (p == nullptr)
        return;
    unsigned char* base = p - kHeadBytes;
    bool ours = reinterpret_cast<uintptr_t>(base) % PageBytes() == 0;
    size_t mapped = 0, bytes = 0;
    if (ours) {
        EKR_UNPOISON(base, kHeadBytes);
        const Head* head = reinterpret_cast<const Head*>(base);
        mapped = head->szMapped;
        bytes = head->szBytes;
        ours = head->szMark == kMark && mapped > kHeadBytes && mapped % PageBytes() == 0 &&
               bytes <= mapped - kHeadBytes;
    }
    if (!ours) {
        std::fputs("EKRCamera2: a buffer not made by NewFrameMemory was freed as one\n", stderr);
        std::abort();
    }
    // What was poisoned is cleared, for whatever is mapped there next.
    EKR_UNPOISON(p + bytes, mapped - kHeadBytes - bytes);
    munmap(base, mapped);
    g_szMapped.fetch_sub(mapped, std::memory_order_relaxed);
}

size_t FrameMemoryBytes() { return g_szMapped.load(std::memory_order_relaxed); }
