// The sensor register port as pure functions: how a value is spread over the
// sensor's registers and how a bit field is set in a register value. The
// skeleton writes the result under its register lock (between the hold
// register's 1 and 0 where it groups writes).
//
// Header only and free of library dependencies.
#ifndef EKR_SENSORPORT_H
#define EKR_SENSORPORT_H

#include "common/RegEntry.h"

// A value over `bytes` consecutive 8-bit registers from `reg`, low byte first.
struct SplitValue {
    REG_ENTRY aWrites[4];
    int iCount;
    constexpr const REG_ENTRY* begin() const { return aWrites; }
    constexpr const REG_ENTRY* end() const { return aWrites + iCount; }
};

constexpr SplitValue SplitLowFirst(unsigned short reg, unsigned long value, int bytes)
{
    SplitValue s{};
    s.iCount = bytes < 0 ? 0 : (bytes > 4 ? 4 : bytes);
    for (int i = 0; i < s.iCount; i++)
        s.aWrites[i] = {static_cast<unsigned short>(reg + i), static_cast<unsigned short>((value >> (8 * i)) & 0xFF)};
    return s;
}

// A value over `bytes` consecutive 8-bit registers from `reg` with the most
// significant byte at `reg` (the low byte at the highest register), written
// low byte first.
constexpr SplitValue SplitHighAtLower(unsigned short reg, unsigned long value, int bytes)
{
    SplitValue s{};
    s.iCount = bytes < 0 ? 0 : (bytes > 4 ? 4 : bytes);
    for (int i = 0; i < s.iCount; i++)
        s.aWrites[i] = {static_cast<unsigned short>(reg + s.iCount - 1 - i),
                        static_cast<unsigned short>((value >> (8 * i)) & 0xFF)};
    return s;
}

// The largest value `bytes` 8-bit registers hold.
constexpr unsigned long RegisterValueMax(int bytes)
{
    return bytes >= 4 ? 0xFFFFFFFFul : (1ul << (8 * (bytes < 0 ? 0 : bytes))) - 1;
}

// A 16-bit register value with the bits of `mask` replaced by `value`
// (already in place under the mask).
constexpr unsigned short SetBitField(unsigned short old, unsigned short mask, unsigned short value)
{
    return static_cast<unsigned short>((old & ~mask) | (value & mask));
}

// A power register with one bit set or cleared, the others kept (the standby
// families' and the 820 sensor's standby, sleep and wake-up bits).
constexpr unsigned char PowerBits(unsigned char reg, unsigned char bit, bool on)
{
    return static_cast<unsigned char>(on ? (reg | bit) : (reg & ~bit));
}

#endif // EKR_SENSORPORT_H
