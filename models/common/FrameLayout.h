// Frame layouts on the USB link, as pure functions over the bytes of one
// frame: where each layout keeps its marks, how the ring checks them, how a
// capture thread clears them after a frame was taken, how the read-out puts
// pixels back where the marks were, and how 16-bit samples arrive.
//
// A frame of n bytes is read as n/2 little-endian 16-bit words (also for
// 8-bit pixels):
//   - FPGA marks: word 0 the head mark 0x5A7E, word 1 a frame counter, word
//     n/2-2 the same counter, word n/2-1 the tail mark 0x3CF0.
//   - direct marks (cameras without an FPGA): word 0 0xAA11, word n/2-1 0x11AA.
//   - USB 2.0 head: the first 32-bit little-endian word is 0xBB00AA11; the
//     ring does not check it, the read-out does.
//   - unmarked: pixels only.
// The marks take the place of pixels: the first and last 4 bytes of a marked
// frame, the first 4 bytes of a frame with the USB 2.0 head (whose read-out
// replaces 8 or 4 bytes, by family).
//
// Every function reads and writes only inside [frame, frame + bytes) and
// accepts any size, including frames too small to carry marks.
//
// Header only and free of library dependencies.
#ifndef EKR_FRAMELAYOUT_H
#define EKR_FRAMELAYOUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/CameraRecord.h"

inline constexpr uint16_t kFpgaHeadMark = 0x5A7E;
inline constexpr uint16_t kFpgaTailMark = 0x3CF0;
inline constexpr uint16_t kDirectHeadMark = 0xAA11;
inline constexpr uint16_t kDirectTailMark = 0x11AA;
inline constexpr uint32_t kUsb2FrameHead = 0xBB00AA11;

// What the ring's InsertBuff checks for a layout: marks (0 = none) and the
// word indexes of marks and counter copies (0 = no counter check).
struct FrameMarkCheck {
    uint16_t usHead = 0;
    int iHeadIdx = 0;
    uint16_t usTail = 0;
    int iTailIdx = 0;
    int iCountIdx0 = 0;
    int iCountIdx1 = 0;
};

constexpr FrameMarkCheck MarkCheckOf(RecordFrameLayout layout, long long bytes)
{
    const int words = static_cast<int>(bytes / 2);
    FrameMarkCheck c;
    if (bytes < 8)
        return c;
    switch (layout) {
    case RecordFrameLayout::FpgaMarks:
        c = {kFpgaHeadMark, 0, kFpgaTailMark, words - 1, 1, words - 2};
        break;
    case RecordFrameLayout::DirectMarks:
        c = {kDirectHeadMark, 0, kDirectTailMark, words - 1, 0, 0};
        break;
    case RecordFrameLayout::Usb2Head:
    case RecordFrameLayout::Unmarked:
        break;
    }
    return c;
}

inline uint16_t FrameWord(const unsigned char* frame, long long index)
{
    return static_cast<uint16_t>(frame[2 * index] | (frame[2 * index + 1] << 8));
}

// Whether the frame carries the marks of its layout (always true for
// unmarked frames; false for a frame too small to carry them).
inline bool FrameMarksCorrect(RecordFrameLayout layout, const unsigned char* frame, long long bytes)
{
    const long long words = bytes / 2;
    switch (layout) {
    case RecordFrameLayout::FpgaMarks:
        return bytes >= 8 && FrameWord(frame, 0) == kFpgaHeadMark && FrameWord(frame, words - 1) == kFpgaTailMark &&
               FrameWord(frame, 1) == FrameWord(frame, words - 2);
    case RecordFrameLayout::DirectMarks:
        return bytes >= 8 && FrameWord(frame, 0) == kDirectHeadMark && FrameWord(frame, words - 1) == kDirectTailMark;
    case RecordFrameLayout::Usb2Head:
        return bytes >= 4 && (static_cast<uint32_t>(FrameWord(frame, 0)) |
                              static_cast<uint32_t>(FrameWord(frame, 1)) << 16) == kUsb2FrameHead;
    case RecordFrameLayout::Unmarked:
        break;
    }
    return true;
}

// Zeroes the mark words of a frame the ring has taken that lie in bytes
// [from, to) of it, so that stale marks in a reused transfer buffer never pass
// the next frame's check; nothing outside that range is written.
inline void ClearFrameMarksIn(RecordFrameLayout layout, unsigned char* frame, long long bytes, long long from,
                              long long to)
{
    if (bytes < 8)
        return;
    auto clear = [&](long long at) { // the 4 bytes from `at`, clipped to [from, to)
        const long long a = std::max(at, from), b = std::min(at + 4, to);
        if (a < b)
            std::memset(frame + a, 0, static_cast<size_t>(b - a));
    };
    switch (layout) {
    case RecordFrameLayout::FpgaMarks:
    case RecordFrameLayout::DirectMarks:
        clear(0);
        clear((bytes / 2) * 2 - 4);
        break;
    case RecordFrameLayout::Usb2Head:
        clear(0);
        break;
    case RecordFrameLayout::Unmarked:
        break;
    }
}

// The same for the whole frame.
inline void ClearFrameMarks(RecordFrameLayout layout, unsigned char* frame, long long bytes)
{
    ClearFrameMarksIn(layout, frame, bytes, 0, bytes);
}

// Puts pixels of the same colour where the marks were, in a frame of
// `columns` x `rows` samples of `bytesPerSample` bytes: the bytes at the same
// place two rows away (colour) or one row away (mono). A frame with too few
// rows for that takes the bytes next to the marks in the same row (the same
// Bayer phase, as the marks span whole 2 x 2 phases).
// The USB 2.0 head's 8 bytes of an 8-bit frame come from that place with the
// offset's two low bits cleared (a 32-bit word's start: a few bytes before it
// where the rows are no multiple of 4 bytes; the 8 bytes may then overlap the
// 8 they replace). A frame whose offset is below 4 or whose 8 bytes from there
// would pass its end takes the 8 bytes after the first 8.
inline void RepairFrameMarks(RecordFrameLayout layout, unsigned char* frame, int columns, int rows,
                             int bytesPerSample, bool color)
{
    if (columns <= 0 || rows <= 0 || bytesPerSample <= 0)
        return;
    const long long rowBytes = static_cast<long long>(columns) * bytesPerSample;
    const long long total = rowBytes * rows;
    const int distance = color ? 2 : 1;
    switch (layout) {
    case RecordFrameLayout::FpgaMarks:
    case RecordFrameLayout::DirectMarks: {
        if (total < 8)
            return;
        const long long step = rows > distance ? rowBytes * distance : 4;
        std::memcpy(frame, frame + step, 4);
        std::memcpy(frame + total - 4, frame + total - 4 - step, 4);
        break;
    }
    case RecordFrameLayout::Usb2Head: {
        long long from = rowBytes * distance;
        if (bytesPerSample == 1)
            from &= ~3LL;
        if (from < 4 || from + 8 > total)
            from = 8;
        if (from + 8 > total)
            return;
        std::memmove(frame, frame + from, 8);
        break;
    }
    case RecordFrameLayout::Unmarked:
        break;
    }
}

// The USB 2.0 head's repair of the cameras whose read-out replaces only the
// head's own four bytes (the bytes after it are pixels): by the four bytes at
// byte offset 4 x columns (row 4 of an 8-bit frame, row 2 of a 16-bit one, of
// the same Bayer phase). A frame too small for that takes bytes 4..7 (the
// same phases).
inline void RepairUsb2HeadWord(unsigned char* frame, int columns, long long bytes)
{
    if (columns <= 0 || bytes < 8)
        return;
    const long long from = 4LL * columns;
    std::memcpy(frame, frame + (from + 4 <= bytes ? from : 4), 4);
}

// One 16-bit sample as it arrives, as the read-out delivers it.
constexpr uint16_t DecodeSample16(RecordSample16 encoding, uint16_t v)
{
    switch (encoding) {
    case RecordSample16::SwappedHigh12:
        return static_cast<uint16_t>(((v & 0x00FF) << 8) | ((v & 0x0F00) >> 4));
    case RecordSample16::HighFirst:
        return static_cast<uint16_t>(((v & 0x00FF) << 8) | (v >> 8));
    case RecordSample16::HighFirst10:
        return static_cast<uint16_t>((((v & 0x00FF) << 8) | (v >> 8)) >> 6);
    case RecordSample16::LittleEndian:
        break;
    }
    return v;
}

// Decodes `samples` little-endian 16-bit samples in place.
inline void DecodeSamples16(RecordSample16 encoding, unsigned char* data, long long samples)
{
    if (encoding == RecordSample16::LittleEndian)
        return;
    for (long long i = 0; i < samples; i++) {
        const uint16_t v = DecodeSample16(encoding, FrameWord(data, i));
        data[2 * i] = static_cast<unsigned char>(v & 0xFF);
        data[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
}

#endif // EKR_FRAMELAYOUT_H
