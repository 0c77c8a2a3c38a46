// The family record of the byte-register skeleton: sensors whose registers
// are single bytes at 16-bit addresses, written through the USB controller,
// behind an FPGA programmed through the shared FPGA register map (window,
// master mode, DDR buffer, channel gains, and where the family says so its
// line length, frame length and bandwidth gap). What a family's sensor needs
// is here: its read-out modes (start-up table, short line, frame-length floor,
// line clock, FPGA line lengths), the sensor register vocabulary
// (ByteRegSensor.h names the registers every family of the skeleton shares),
// the long line and its switch, the frame's blank lines and its length limits,
// the long-exposure threshold, the window offsets and the gain law in
// decibels.
//
// Defaults are neutral; values without a neutral choice start unset and
// CheckByteRegFamily fails the build for one left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_BYTEREGFAMILY_H
#define EKR_BYTEREGFAMILY_H

#include "common/CameraRecord.h"
#include "common/RegEntry.h"

// One row of a gain table: factors from `from` up to (not including)
// `below` take the coarse code and a fine code counted in `step` from `base`.
struct ByteRegGainRow {
    double from, below;
    unsigned char ucCoarse;
    double base, step;
};

// The decibel gain law: analog gain up to dSwitchDb, digital gain above, in
// 0.1 dB units up to iMax. The analog fine code is (factor - base) / step +
// ucAnalogFineBase; above the switch the analog stage stands at its maximum
// (ucAnalogMaxCoarse, ucAnalogMaxFine) and the digital fine code is
// (factor - base) / step x 4 + 0x80.
struct ByteRegGainLaw {
    int iMax = kUnset;                        // highest gain, 0.1 dB
    double dSwitchDb = kUnsetReal;            // analog up to here, digital above
    unsigned char ucAnalogFineBase = 0;
    unsigned char ucAnalogMaxCoarse = 0, ucAnalogMaxFine = 0;
    const ByteRegGainRow* pAnalog = nullptr;
    int iAnalogRows = 0;
    const ByteRegGainRow* pDigital = nullptr;
    int iDigitalRows = 0;
};

// The digital stage every family of the skeleton shares: factors 1 to 32 in
// five doubling rows.
inline constexpr ByteRegGainRow kByteRegDigitalGain[] = {
    {1, 2, 0x00, 1, 1.0 / 32}, {2, 4, 0x01, 2, 1.0 / 16}, {4, 8, 0x03, 4, 1.0 / 8},
    {8, 16, 0x07, 8, 1.0 / 4}, {16, 32, 0x0F, 16, 1.0 / 2},
};
inline constexpr int kByteRegDigitalGainRows = static_cast<int>(sizeof kByteRegDigitalGain / sizeof kByteRegDigitalGain[0]);

// A mode table of which only some rows are known here: the head, the known
// rows, RegPlaceholder rows (at registers from placeholderBase on, never sent)
// that keep the table's length and order until the sensor's own rows replace
// them, and the tail.
template <size_t N>
constexpr RegTable<N> ByteRegPartlyKnownTable(RegList head, RegList known, unsigned short placeholderBase, RegList tail)
{
    RegTable<N> t{};
    size_t i = 0;
    for (const REG_ENTRY& e : head)
        t.aEntries[i++] = e;
    for (const REG_ENTRY& e : known)
        t.aEntries[i++] = e;
    const size_t placeholders = N - i - static_cast<size_t>(tail.iCount);
    for (size_t k = 0; k < placeholders; k++)
        t.aEntries[i++] = RegPlaceholder(static_cast<unsigned short>(placeholderBase + k));
    for (const REG_ENTRY& e : tail)
        t.aEntries[i++] = e;
    return t;
}

// A read-out mode of the sensor: its start-up table and the timing that
// follows from it. A family without a high-speed mode leaves that mode's
// table empty.
struct ByteRegMode {
    RegList table;                            // written whole when the mode is loaded
    int iShortLine = kUnset;                  // line-length register of the short line
    int iVmaxMin = kUnset;                    // the frame length's floor, lines
    double dPkgPerUs = kUnsetReal;            // line time, us = usPkg / this
    int iFpgaHmaxShort = 0, iFpgaHmaxLong = 0; // FPGA line length of the short and long line (bFpgaTiming)
    int iShortLine16 = 0;                     // the short line with 16-bit output (0: iShortLine)
};

enum ByteRegModeIndex { BR_MODE_NORMAL, BR_MODE_HIGH_SPEED, BR_MODE_COUNT };

struct ByteRegFamily {
    const char* pszName = nullptr;
    ByteRegMode aModes[BR_MODE_COUNT];        // normal and (where the sensor has one) high speed
    REG_ENTRY afterTable = {0, 0};            // written once after each mode table, sensor in standby
    unsigned short usBlackLevelReg = 0;       // 2 bytes: the offset's register (0: the offset is only kept, SetBrightness false)

    // ---- Line and frame ----------------------------------------------------------
    unsigned long long ullLongLineAboveUs = 0; // exposures above this take the long line
    int iLongLine = kUnset;                   // line-length register value of the long line
    int iPkgPerLine = 2;                      // usPkg = this x the line-length register value
    int iBlankLines = kUnset;                 // a frame is rows + this lines long
    int iVmaxMax = kUnset;                    // the frame length's ceiling, lines
    int iExpLinesLess = 4;                    // the exposure register holds lines less this...
    int iExpLinesMax = 0xFFFFF;               // ...and never more than this:
    int iExpLinesOver = -1;                   // more lines are written as this (-1: iExpLinesMax)
    int iXferTimeUs = kUnset;                 // the capture thread's allowance on top of the frame time
    unsigned int uFirstWaitTimes = 1;         // the capture thread's first wait of a read, times the rule's
    // The FPGA's line length, frame length and bandwidth gap are programmed
    // (the sensor's frame length stays its table's); else the sensor's frame
    // length times the frames and the FPGA's timing is left alone.
    bool bFpgaTiming = false;
    // Exposures above this run in the long-exposure mode: the capture thread
    // sleeps on the host before it reads the frame (0: no such mode).
    unsigned long long ullLongExposureAboveUs = 0;

    // ---- Window --------------------------------------------------------------------
    int iWidthRound = 16;                     // the sensor window width is rounded up to this
    int iXOffsetAdd = 0, iYOffsetAdd = 0;     // added to the window offsets

    // ---- Clock and link -------------------------------------------------------------
    int iSensorClkKHz = kUnset;
    int iUsb3Rate = kUnset, iUsb2Rate = kUnset; // bytes per ms at 100 %
    int iLoadPkgMin = kUnset;                 // the line length the camera starts with
    int iAutoExpMaxMs = kUnset;               // the auto-exposure ceiling's most

    ByteRegGainLaw gain;
};

// Whether the family's sensor has the mode.
constexpr bool ByteRegHasMode(const ByteRegFamily& f, int mode)
{
    return f.aModes[mode].table.iCount > 0;
}

// True for a complete family record; in a constant expression a record with
// a required field left unset fails the build, naming the field.
constexpr bool CheckByteRegFamily(const ByteRegFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (!ByteRegHasMode(f, BR_MODE_NORMAL))
        RequiredRecordFieldIsUnset("aModes[BR_MODE_NORMAL].table");
    for (int m = 0; m < BR_MODE_COUNT; m++) {
        if (!ByteRegHasMode(f, m))
            continue;
        EKR_REQUIRE_FIELD(f, aModes[m].iShortLine, kUnset)
        EKR_REQUIRE_FIELD(f, aModes[m].iVmaxMin, kUnset)
        EKR_REQUIRE_FIELD(f, aModes[m].dPkgPerUs, kUnsetReal)
        if (f.bFpgaTiming && (f.aModes[m].iFpgaHmaxShort == 0 || f.aModes[m].iFpgaHmaxLong == 0))
            RequiredRecordFieldIsUnset("aModes[].iFpgaHmaxShort / iFpgaHmaxLong");
    }
    if (f.afterTable.reg == 0)
        RequiredRecordFieldIsUnset("afterTable");
    if (f.ullLongLineAboveUs == 0)
        RequiredRecordFieldIsUnset("ullLongLineAboveUs");
    EKR_REQUIRE_FIELD(f, iLongLine, kUnset)
    EKR_REQUIRE_FIELD(f, iBlankLines, kUnset)
    EKR_REQUIRE_FIELD(f, iVmaxMax, kUnset)
    EKR_REQUIRE_FIELD(f, iXferTimeUs, kUnset)
    EKR_REQUIRE_FIELD(f, iSensorClkKHz, kUnset)
    EKR_REQUIRE_FIELD(f, iUsb3Rate, kUnset)
    EKR_REQUIRE_FIELD(f, iUsb2Rate, kUnset)
    EKR_REQUIRE_FIELD(f, iLoadPkgMin, kUnset)
    EKR_REQUIRE_FIELD(f, iAutoExpMaxMs, kUnset)
    EKR_REQUIRE_FIELD(f, gain.iMax, kUnset)
    EKR_REQUIRE_FIELD(f, gain.dSwitchDb, kUnsetReal)
    if (f.gain.iAnalogRows == 0 || f.gain.iDigitalRows == 0)
        RequiredRecordFieldIsUnset("gain tables");
    return true;
}

#endif // EKR_BYTEREGFAMILY_H
