// The PYTHON sensor's programming as data: every stage of its start-up,
// power-down and streaming switch, and the sensor programs the cameras load,
// as lists of register writes that CCameraPython runs with one routine.
//
// The sensor has 9-bit register numbers (0x000..0x1FF) and 16-bit values. A
// stage mixes three kinds of write:
//   - a field write: bits first..last (both included, bit 0 the least
//     significant) of a register set to a value by read-modify-write, so the
//     register's other bits keep their value (two control transfers);
//   - a whole-register write (one control transfer);
//   - a run of program words: whole-register writes to consecutive registers,
//     the sequencer program from 0x180 upward.
//
// A sensor program is the sequencer switched off, the analogue read-out
// settings and the program's leading sections (each followed by its pointer
// field: the word index, counted from 0x180, at which it starts), then the
// read-out mode bits and the three read-out sections with their pointers.
// Every program leaves the sequencer off; only the streaming switch turns it
// on. The correlated-double-sampling programs come with the normal row
// overhead (NROT) and with zero row overhead (ZROT, the faster read-out);
// they share everything up to the read-out mode.
//
// Header only and free of library dependencies: the simulator and the tests
// read the same lists.
#ifndef EKR_PYTHONSTAGES_H
#define EKR_PYTHONSTAGES_H

#include <cstddef>

struct PythonWrite {
    enum Kind : unsigned char {
        Field, // bits ucFirst..ucLast of usReg := usValue (read-modify-write)
        Whole, // usReg := usValue
        Words, // iWords program words from pWords into usReg, usReg + 1, ...
    };
    Kind eKind;
    unsigned short usReg;
    unsigned char ucFirst = 0, ucLast = 0;
    unsigned short usValue = 0;
    const unsigned short* pWords = nullptr;
    int iWords = 0;
};

constexpr PythonWrite PyField(unsigned short reg, int first, int last, unsigned short value)
{
    return {PythonWrite::Field, reg, static_cast<unsigned char>(first), static_cast<unsigned char>(last), value};
}
constexpr PythonWrite PyBit(unsigned short reg, int bit, unsigned short value)
{
    return PyField(reg, bit, bit, value);
}
constexpr PythonWrite PyWhole(unsigned short reg, unsigned short value)
{
    return {PythonWrite::Whole, reg, 0, 0, value};
}
template <size_t N>
constexpr PythonWrite PyWords(unsigned short firstReg, const unsigned short (&words)[N])
{
    return {PythonWrite::Words, firstReg, 0, 0, 0, words, static_cast<int>(N)};
}

// A stage made by a function of another (PythonTableOf).
template <size_t N>
struct PythonTable {
    PythonWrite aWrites[N];
};

// A view of a constant list of writes.
struct PythonStage {
    const PythonWrite* pWrites = nullptr;
    int iCount = 0;

    constexpr PythonStage() = default;
    template <size_t N>
    constexpr PythonStage(const PythonWrite (&list)[N]) : pWrites(list), iCount(static_cast<int>(N))
    {
    }
    template <size_t N>
    constexpr PythonStage(const PythonTable<N>& table) : pWrites(table.aWrites), iCount(static_cast<int>(N))
    {
    }
    constexpr const PythonWrite* begin() const { return pWrites; }
    constexpr const PythonWrite* end() const { return pWrites + iCount; }
};

// A sensor program: the part up to the read-out mode, then the read-out mode
// and its sections.
struct PythonProgram {
    PythonStage lead;
    PythonStage readout;
};

// Counts of the writes of a stage, and of the control transfers they take.
constexpr int PythonFieldWrites(const PythonStage& s)
{
    int n = 0;
    for (const PythonWrite& w : s)
        n += w.eKind == PythonWrite::Field ? 1 : 0;
    return n;
}
constexpr int PythonWholeWrites(const PythonStage& s)
{
    int n = 0;
    for (const PythonWrite& w : s)
        n += w.eKind == PythonWrite::Whole ? 1 : w.eKind == PythonWrite::Words ? w.iWords : 0;
    return n;
}
constexpr int PythonTransfers(const PythonStage& s)
{
    return 2 * PythonFieldWrites(s) + PythonWholeWrites(s);
}

namespace python {

// The first register of the sequencer program.
inline constexpr unsigned short kProgramBase = 0x180;
// The sequencer's enable (bit 0) and its register.
inline constexpr unsigned short kSequencerReg = 0xC0;

// ---- Start-up --------------------------------------------------------------

inline constexpr PythonWrite kSoftReset[] = {PyWhole(0x8, 0x99), PyWhole(0x9, 0x9), PyWhole(0xA, 0x999)};

// The clock-management stages. 0x20[12..14] goes to 0 first, then to 2.
inline constexpr PythonWrite kClockManagement1[] = {
    PyBit(0x2, 0, 0),         PyBit(0x2, 1, 0),         PyBit(0x20, 3, 0),          PyBit(0x20, 2, 1),
    PyField(0x20, 12, 14, 0), PyField(0x20, 12, 14, 2), PyField(0x20, 4, 5, 0),     PyBit(0x14, 0, 0),
    PyField(0x11, 13, 14, 1), PyField(0x11, 8, 12, 1),  PyField(0x11, 0, 7, 0x13),  PyField(0x1A, 0, 7, 0x80),
    PyField(0x1A, 8, 10, 2),  PyField(0x1A, 12, 14, 2), PyField(0x1B, 0, 7, 0x2D),  PyField(0x1B, 8, 15, 0x3D),
    PyField(0x8, 0, 3, 0),    PyField(0x8, 4, 7, 0),    PyBit(0x10, 2, 0),          PyBit(0x10, 0, 1),
    PyBit(0x10, 1, 1),
};
inline constexpr PythonWrite kClockManagement2[] = {
    PyField(0x9, 0, 3, 0), PyBit(0x20, 1, 1), PyBit(0x22, 0, 1), PyBit(0x80, 15, 0)};

// The sensor's mandatory uploads; bits 1 to 4 of 0xD7 one write each.
inline constexpr PythonWrite kRequiredUploads[] = {
    PyBit(0x41, 0, 1),        PyBit(0x81, 13, 0),       PyField(0xD3, 4, 6, 4),    PyBit(0xC0, 15, 0),
    PyField(0xC2, 6, 7, 0),   PyWhole(0xC5, 0x1),       PyField(0xE0, 0, 3, 2),    PyField(0xE0, 4, 7, 0),
    PyField(0x81, 1, 9, 0),   PyBit(0x81, 0, 1),        PyBit(0xD3, 3, 1),         PyField(0xCF, 0, 7, 0),
    PyBit(0x81, 15, 1),       PyField(0x80, 0, 7, 0x14), PyField(0x80, 8, 10, 7),  PyField(0x80, 11, 14, 8),
    PyField(0xCC, 0, 4, 3),   PyField(0xCC, 5, 12, 0xF), PyField(0x29, 8, 10, 0),  PyField(0x29, 11, 12, 1),
    PyField(0x2A, 4, 6, 1),   PyBit(0xD3, 1, 0),        PyBit(0xD7, 1, 1),         PyBit(0xD7, 2, 1),
    PyBit(0xD7, 3, 1),        PyBit(0xD7, 4, 1),        PyBit(0xD7, 9, 0),         PyBit(0xD7, 11, 0),
    PyBit(0xD7, 12, 1),       PyBit(0xE3, 4, 0),        PyBit(0x2B, 1, 0),         PyBit(0x2B, 2, 0),
    PyBit(0x2B, 3, 1),        PyBit(0x2B, 0, 0),        PyField(0x46, 0, 3, 1),    PyField(0x46, 4, 7, 1),
    PyField(0x46, 8, 11, 1),  PyField(0x46, 12, 15, 1), PyField(0x43, 0, 3, 5),    PyField(0x43, 4, 7, 6),
    PyField(0x43, 8, 11, 6),  PyField(0x43, 12, 15, 0), PyField(0x42, 0, 3, 6),    PyField(0x42, 4, 7, 0xC),
    PyField(0x44, 0, 3, 5),   PyBit(0xC2, 9, 1),        PyField(0xC0, 11, 13, 1),
};

// The analogue blocks powered up.
inline constexpr PythonWrite kSoftPowerUp[] = {
    PyBit(0x20, 0, 1),  PyField(0xA, 0, 3, 0), PyField(0xA, 4, 7, 0), PyField(0xA, 8, 11, 0), PyBit(0x40, 0, 1),
    PyBit(0x48, 0, 1),  PyBit(0x48, 1, 1),     PyBit(0x48, 2, 1),     PyBit(0x2A, 0, 1),      PyBit(0x2A, 1, 1),
    PyBit(0x28, 0, 1),  PyBit(0x28, 1, 1),     PyBit(0x28, 2, 0),     PyBit(0x30, 0, 1),      PyField(0x70, 0, 2, 7),
};

// Powered down: the sequencer off, then the fields of the power-up in the same
// order, the three nibbles of 0xA back to 9 (their value after the soft
// reset), every other field 0.
inline constexpr PythonTable<1 + sizeof kSoftPowerUp / sizeof kSoftPowerUp[0]> kSoftPowerDown = [] {
    PythonTable<1 + sizeof kSoftPowerUp / sizeof kSoftPowerUp[0]> t{};
    t.aWrites[0] = PyBit(kSequencerReg, 0, 0);
    int i = 1;
    for (const PythonWrite& w : kSoftPowerUp)
        t.aWrites[i++] = PyField(w.usReg, w.ucFirst, w.ucLast, w.usReg == 0xA ? 9 : 0);
    return t;
}();

// The streaming switch: the sequencer on and off.
inline constexpr PythonWrite kStartStreaming[] = {PyBit(kSequencerReg, 0, 1)};
inline constexpr PythonWrite kStopStreaming[] = {PyBit(kSequencerReg, 0, 0)};

// ---- Correlated-double-sampling programs -------------------------------------

inline constexpr unsigned short kCdsSection1[] = {
    0xC800, 0xFB1F, 0xFB1F, 0xFB12, 0xF903, 0xF802, 0xF30F, 0xF30F, 0xF30F, 0xF30A, 0xF101,
    0xF00A, 0xF24B, 0xF226, 0xF001, 0xF402, 0xF001, 0xF402, 0xF001, 0xF401, 0xF007, 0xF20F,
    0xF20F, 0xF202, 0xF006, 0xEC02, 0xE801, 0xEC02, 0xE801, 0xEC02, 0xC801, 0xC800,
};
inline constexpr unsigned short kCdsSection2[] = {0xC800, 0xCC02, 0xC801, 0xCC02, 0xC801, 0xCC02, 0xC805, 0xC800};

// Up to the read-out mode, the same in both row overheads: the sequencer and
// its companion bits off, the analogue read-out settings, sections at word 0
// and word 32.
inline constexpr PythonWrite kCdsLead[] = {
    PyBit(kSequencerReg, 0, 0), PyBit(kSequencerReg, 1, 0), PyBit(0xC2, 0, 0),        PyBit(0xC2, 1, 0),
    PyField(0x2A, 12, 15, 4),   PyBit(0x2B, 0, 0),          PyField(0x2A, 8, 10, 1),  PyField(0x2A, 4, 6, 1),
    PyField(0x2B, 4, 6, 0),     PyField(0x48, 4, 6, 1),     PyField(0x48, 8, 10, 0),  PyField(0x48, 12, 14, 0),
    PyBit(0xD7, 10, 0),         PyField(0x29, 0, 3, 0xF),   PyField(0x41, 12, 15, 3),
    PyWords(kProgramBase + 0, kCdsSection1),  PyField(0xD8, 0, 6, 0),
    PyWords(kProgramBase + 32, kCdsSection2), PyField(0xDB, 0, 6, 0x20),
};

inline constexpr unsigned short kNrotReadout1[] = {0x0030, 0x2076, 0x2071, 0x0071, 0x107F, 0x1072, 0x1074, 0x0076, 0x0031,
                                                   0x21BB, 0x20B1, 0x00B1, 0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030};
inline constexpr unsigned short kNrotReadout2[] = {0x0030, 0x217B, 0x2071, 0x2071, 0x0071, 0x107F, 0x1072, 0x1074, 0x0076,
                                                   0x0031, 0x20B6, 0x00B1, 0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030};
inline constexpr unsigned short kNrotReadout3[] = {0x0030, 0x20F3, 0x2071, 0x0071, 0x0179, 0x0078, 0x1074, 0x0076, 0x0031,
                                                   0x21BD, 0x20B1, 0x00B1, 0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030};

// Normal row overhead: read-out mode 0, 0, stage 3, 8; sections at words 40,
// 57 and 74.
inline constexpr PythonWrite kNrotReadout[] = {
    PyBit(kSequencerReg, 2, 0), PyBit(kSequencerReg, 3, 0), PyField(0xCC, 0, 4, 3), PyField(0x41, 4, 7, 8),
    PyWords(kProgramBase + 40, kNrotReadout1), PyField(0xDC, 0, 6, 40),
    PyWords(kProgramBase + 57, kNrotReadout2), PyField(0xDC, 8, 14, 57),
    PyWords(kProgramBase + 74, kNrotReadout3), PyField(0xDD, 0, 6, 74), PyField(0xDE, 0, 6, 74),
};

inline constexpr unsigned short kZrotReadout1[] = {0x0030, 0x207C, 0x2071, 0x0074, 0x107F, 0x1072, 0x1074, 0x0076, 0x0031,
                                                   0x21BB, 0x20B1, 0x20B1, 0x00B1, 0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030};
inline constexpr unsigned short kZrotReadout2[] = {0x0030, 0x217B, 0x2071, 0x2071, 0x0074, 0x107F, 0x1072,
                                                   0x1074, 0x0076, 0x0031, 0x20BB, 0x20B1, 0x20B1, 0x00B1,
                                                   0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030};
inline constexpr unsigned short kZrotReadout3[] = {0x0030, 0x207C, 0x2071, 0x0073, 0x017A, 0x0078, 0x1074, 0x0076, 0x0031,
                                                   0x21BB, 0x20B1, 0x20B1, 0x00B1, 0x10BF, 0x10B2, 0x10B4, 0x00B1, 0x0030};

// Zero row overhead: read-out mode 1, 1, stage 1, 2; sections at words 40,
// 58 and 77.
inline constexpr PythonWrite kZrotReadout[] = {
    PyBit(kSequencerReg, 2, 1), PyBit(kSequencerReg, 3, 1), PyField(0xCC, 0, 4, 1), PyField(0x41, 4, 7, 2),
    PyWords(kProgramBase + 40, kZrotReadout1), PyField(0xDC, 0, 6, 40),
    PyWords(kProgramBase + 58, kZrotReadout2), PyField(0xDC, 8, 14, 58),
    PyWords(kProgramBase + 77, kZrotReadout3), PyField(0xDD, 0, 6, 77), PyField(0xDE, 0, 6, 77),
};

inline constexpr PythonProgram kCdsWithNrot = {kCdsLead, kNrotReadout};
inline constexpr PythonProgram kCdsWithZrot = {kCdsLead, kZrotReadout};

// Every program word lands inside the program area, and each section's
// pointer names the word index at which the section starts (the pointer
// field follows its section).
constexpr bool PythonPointersFollowSections(const PythonStage& s)
{
    int start = -1; // word index of the last section, none yet
    for (const PythonWrite& w : s) {
        if (w.eKind == PythonWrite::Words) {
            if (w.usReg < kProgramBase || w.usReg + w.iWords > 0x200)
                return false;
            start = w.usReg - kProgramBase;
        } else if (start >= 0 && w.eKind == PythonWrite::Field && w.usReg >= 0xD8 && w.usReg <= 0xDE &&
                   w.usValue != start) {
            return false;
        }
    }
    return true;
}

static_assert(PythonWholeWrites(kSoftReset) == 3 && PythonFieldWrites(kSoftReset) == 0);
static_assert(PythonFieldWrites(kClockManagement1) == 21 && PythonWholeWrites(kClockManagement1) == 0);
static_assert(PythonFieldWrites(kClockManagement2) == 4);
static_assert(PythonFieldWrites(kRequiredUploads) == 46 && PythonWholeWrites(kRequiredUploads) == 1);
static_assert(PythonFieldWrites(kSoftPowerUp) == 15);
static_assert(PythonFieldWrites(kSoftPowerDown) == 16 && PythonWholeWrites(kSoftPowerDown) == 0);
static_assert(PythonFieldWrites(kCdsLead) + PythonFieldWrites(kNrotReadout) == 25);
static_assert(PythonWholeWrites(kCdsLead) + PythonWholeWrites(kNrotReadout) == 91);
static_assert(PythonFieldWrites(kCdsLead) + PythonFieldWrites(kZrotReadout) == 25);
static_assert(PythonWholeWrites(kCdsLead) + PythonWholeWrites(kZrotReadout) == 95);
static_assert(PythonPointersFollowSections(kCdsLead) && PythonPointersFollowSections(kNrotReadout) &&
              PythonPointersFollowSections(kZrotReadout));

} // namespace python

#endif // EKR_PYTHONSTAGES_H
