/*
 * Frame layout of the simulated cameras: the marker and counter words that
 * each frame format puts in place of pixel data.
 *
 * A frame of n bytes is n/2 little-endian 16-bit words (a trailing odd byte is
 * pixel data). Marks are written by word index, so frames of any size, down to
 * a few bytes where marks overlap, come out the same way every time.
 */
#include "SimInternal.h"

namespace sim {

namespace {

void PutWord(size_t word, uint16_t value, size_t offset, uint8_t* dst, size_t length)
{
    for (size_t b = 0; b < 2; b++) {
        size_t pos = word * 2 + b;
        if (pos >= offset && pos < offset + length)
            dst[pos - offset] = static_cast<uint8_t>(value >> (8 * b));
    }
}

} // namespace

void ApplyMarks(FrameFormat eFormat, uint16_t usCounter, size_t szFull, const MarkFlags& flags,
                size_t offset, uint8_t* dst, size_t length)
{
    size_t half = szFull / 2;
    switch (eFormat) {
    case FrameFormat::Fpga:
        if (half < 1)
            return;
        // Written in this order so that in tiny frames the tail wins, as the
        // FPGA writes the tail last.
        PutWord(0, flags.bBadHead ? 0x5A7F : 0x5A7E, offset, dst, length);
        if (half >= 2) {
            PutWord(1, usCounter, offset, dst, length);
            PutWord(half - 2, flags.bBadCounter ? static_cast<uint16_t>(usCounter + 1) : usCounter, offset, dst,
                    length);
        }
        PutWord(half - 1, flags.bBadTail ? 0x3CF1 : 0x3CF0, offset, dst, length);
        return;
    case FrameFormat::Direct:
        if (half < 1)
            return;
        PutWord(0, flags.bBadHead ? 0xAA12 : 0xAA11, offset, dst, length);
        PutWord(half - 1, flags.bBadTail ? 0x11AB : 0x11AA, offset, dst, length);
        return;
    case FrameFormat::Usb2Head:
        if (half < 2)
            return;
        PutWord(0, flags.bBadHead ? 0xAA12 : 0xAA11, offset, dst, length);
        PutWord(1, 0xBB00, offset, dst, length);
        return;
    case FrameFormat::Unmarked:
        return;
    }
}

std::vector<uint8_t> ExpectedFrame(FrameFormat eFormat, uint16_t usCounter, size_t szBytes)
{
    std::vector<uint8_t> v(szBytes);
    for (size_t i = 0; i < szBytes; i++)
        v[i] = PatternByte(usCounter, i);
    ApplyMarks(eFormat, usCounter, szBytes, MarkFlags(), 0, v.data(), v.size());
    return v;
}

} // namespace sim
