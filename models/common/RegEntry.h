// Sensor register tables of the camera models.
//
// A table is an array of REG_ENTRY records written in array order: each entry
// is a 16-bit register number and a 16-bit value; the register number
// REG_PAUSE means "pause for `value` milliseconds" instead of a write. Sensors
// with 8-bit registers take the low byte of the value.
//
// Header only and free of library dependencies, so that the simulator can
// read the same tables.
#ifndef EKR_REGENTRY_H
#define EKR_REGENTRY_H

#include <cstddef>

struct REG_ENTRY {
    unsigned short reg;
    unsigned short value;
};

constexpr unsigned short REG_PAUSE = 0xFFFF;

// A row of a register table whose place is known (the block its register lies
// in, its position in the table) but whose register and value are not: it
// keeps the table's length and order and writes 0 to a register of that
// block, until the sensor's own row replaces it.
constexpr REG_ENTRY RegPlaceholder(unsigned short reg)
{
    return {reg, 0x00};
}

// A view of a constant table: its first entry and its length (no end marker).
struct RegList {
    const REG_ENTRY* pEntries = nullptr;
    int iCount = 0;

    constexpr RegList() = default;
    template <size_t N>
    constexpr RegList(const REG_ENTRY (&table)[N]) : pEntries(table), iCount(static_cast<int>(N))
    {
    }
    constexpr const REG_ENTRY* begin() const { return pEntries; }
    constexpr const REG_ENTRY* end() const { return pEntries + iCount; }
};

#endif // EKR_REGENTRY_H
