// Memory of frame-sized buffers.
//
// Every buffer sized by the frame or the sensor (the ring's slots, the
// camera's transfer, work and auto-control buffers, dark frames, hot-pixel
// maps) is a mapping of its own, made with mmap and given back to the system
// with munmap when it is freed. From the heap, buffers of many megabytes
// freed at a close or a format change would stay with the process: the C
// library keeps large freed blocks for later requests once it has seen such
// blocks freed, so the resident size grew by a frame at a time over a long
// run. The process's allocator settings are left as they are.
//
// FrameMemory owns one such buffer; buffers that change hands (the ring's
// slots with the read-out's work buffer) are all of this one type. A null
// FrameMemory is what a failed allocation gives, as new (std::nothrow) did.
// The memory comes zeroed (anonymous pages), its first byte aligned to 64
// bytes; its pages are taken only as they are first written.
#ifndef EKR_FRAMEMEMORY_H
#define EKR_FRAMEMEMORY_H

#include <cstddef>
#include <memory>

// Unmaps a buffer of NewFrameMemory (its mapping's size stands in a small
// header before the first byte). Any other pointer is a fault: the process
// is stopped rather than unmap memory it does not own.
struct FrameMemoryRelease {
    void operator()(unsigned char* p) const noexcept;
};

using FrameMemory = std::unique_ptr<unsigned char[], FrameMemoryRelease>;

// A zeroed buffer of `bytes` bytes (0 gives a buffer too), null when the
// system refuses the memory.
FrameMemory NewFrameMemory(size_t bytes);

// Bytes of all such buffers the process holds now, as mapped (headers and
// page rounding included), for the measurements that count what a camera
// holds besides the heap.
size_t FrameMemoryBytes();

#endif // EKR_FRAMEMEMORY_H
