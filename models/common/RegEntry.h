// Sensor register tables of the camera models.
//
// A table is an array of REG_ENTRY records written in array order: each entry
// is a 16-bit register number and a 16-bit value; the register number
// REG_PAUSE means "pause for `value` milliseconds" instead of a write. Sensors
// with 8-bit registers take the low byte of the value. A placeholder row
// (RegPlaceholder) is a row whose register or value is not known here: it
// keeps its place in the table and is never sent; so are the known words of a
// word port that follow an unknown one (RegPortWords). Every table reaches a
// camera through ForEachSentRow, the one place that skips the rows not sent.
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
    // A row not sent: nothing is sent for it (no write, no pause), whatever
    // reg and value hold. Rows written as {reg, value} are real rows, also
    // those that write 0.
    bool bPlaceholder = false;
};

constexpr unsigned short REG_PAUSE = 0xFFFF;

// A row of a register table whose place is known (its position in the table,
// the register or the block of registers it belongs to) but whose value, and
// often its register, is not. It keeps the table's length, its order and the
// positions of the known rows, and is never sent to a camera: on a real
// sensor that register keeps its own start value, as nothing made up may
// reach it. reg names the row's register where it is known, else a register
// of the block the row belongs to; the value is never used.
constexpr REG_ENTRY RegPlaceholder(unsigned short reg)
{
    return {reg, 0x00, true};
}

// Whether a row is sent to a camera (a write or a pause).
constexpr bool RegRowSent(const REG_ENTRY& e)
{
    return !e.bPlaceholder;
}

// A table made from another one (RegTableWith).
template <size_t N>
struct RegTable {
    REG_ENTRY aEntries[N];
};

// The table base with the values of some of its registers replaced: the same
// registers in the same order. A change is a whole row: a placeholder change
// makes the row a placeholder, a known one makes it known. A register that
// base does not hold leaves the table unchanged there, and in a constant
// expression fails the build.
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
                t.aEntries[i] = c;
                found = true;
            }
        }
        if (!found)
            RegisterNotInTable(c.reg);
    }
    return t;
}

// The N words of a word port, a register that takes words one after another
// (each write lands at the port's next position, as a sensor's sequencer
// loads its program), of which the first and the last are known here. The
// words between are placeholders. As the port counts the words it is given,
// a known word after an unknown one would land at a wrong position (the
// unknown words skipped): from the first unknown word on nothing is sent, the
// known words after it keeping their rows and values, not sent. In a constant
// expression more known words than N fail the build.
void RegPortWordsTooMany(size_t known);

template <size_t N>
constexpr RegTable<N> RegPortWords(unsigned short port, std::initializer_list<unsigned short> leading,
                                   std::initializer_list<unsigned short> closing)
{
    RegTable<N> t{};
    if (leading.size() + closing.size() > N) {
        RegPortWordsTooMany(leading.size() + closing.size());
        return t;
    }
    size_t at = 0;
    for (unsigned short w : leading)
        t.aEntries[at++] = {port, w};
    while (at < N - closing.size())
        t.aEntries[at++] = RegPlaceholder(port);
    const bool reached = leading.size() + closing.size() == N; // no unknown word before them
    for (unsigned short w : closing)
        t.aEntries[at++] = {port, w, !reached};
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

// Sends a table in order: pause(ms) for each REG_PAUSE row, write(reg, value)
// for each other row; a placeholder row sends nothing and does not pause.
// Every path that sends a table to a camera goes through here.
template <class TWrite, class TPause>
void ForEachSentRow(const RegList& list, TWrite&& write, TPause&& pause)
{
    for (const REG_ENTRY& e : list) {
        if (!RegRowSent(e))
            continue;
        if (e.reg == REG_PAUSE)
            pause(e.value);
        else
            write(e.reg, e.value);
    }
}

// The value of the last row of the table that writes reg and is sent (a
// placeholder's value is not known); false when there is none.
constexpr bool RegTableValue(const RegList& list, unsigned short reg, unsigned short* pValue)
{
    bool found = false;
    for (const REG_ENTRY& e : list) {
        if (e.reg == reg && RegRowSent(e)) {
            *pValue = e.value;
            found = true;
        }
    }
    return found;
}

#endif // EKR_REGENTRY_H
