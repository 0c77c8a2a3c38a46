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
#include <initializer_list>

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

// A table made from another one (RegTableWith).
template <size_t N>
struct RegTable {
    REG_ENTRY aEntries[N];
};

// The table base with the values of some of its registers replaced: the same
// registers in the same order. A register that base does not hold leaves the
// table unchanged there, and in a constant expression fails the build.
void RegisterNotInTable(unsigned short reg);

template <size_t N>
constexpr RegTable<N> RegTableWith(const REG_ENTRY (&base)[N], std::initializer_list<REG_ENTRY> changes)
{
    RegTable<N> t{};
    for (size_t i = 0; i < N; i++)
        t.aEntries[i] = base[i];
    for (const REG_ENTRY& c : changes) {
        bool found = false;
        for (size_t i = 0; i < N; i++) {
            if (t.aEntries[i].reg == c.reg) {
                t.aEntries[i].value = c.value;
                found = true;
            }
        }
        if (!found)
            RegisterNotInTable(c.reg);
    }
    return t;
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
    template <size_t N>
    constexpr RegList(const RegTable<N>& table) : pEntries(table.aEntries), iCount(static_cast<int>(N))
    {
    }
    constexpr const REG_ENTRY* begin() const { return pEntries; }
    constexpr const REG_ENTRY* end() const { return pEntries + iCount; }
};

// The entries of several tables one after the other (a table whose rows are
// another's in a different order, or blocks shared by several tables). In a
// constant expression a total other than N fails the build.
void RegTableJoinCountDiffers(size_t total);

template <size_t N>
constexpr RegTable<N> RegTableJoin(std::initializer_list<RegList> parts)
{
    RegTable<N> t{};
    size_t at = 0;
    for (const RegList& part : parts)
        for (const REG_ENTRY& e : part)
            if (at < N)
                t.aEntries[at++] = e;
            else
                at++;
    if (at != N)
        RegTableJoinCountDiffers(at);
    return t;
}

#endif // EKR_REGENTRY_H
