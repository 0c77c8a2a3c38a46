// Family 857: a colour USB 2.0 camera (728 x 512 pixels of 5.6 um, GRBG)
// whose sensor is a system-on-chip with a microcontroller of its own, behind
// the USB 2.0 controller and no FPGA.
//
// Besides plain 16-bit and 8-bit registers the sensor offers variables
// (addressed by a variable number and an offset, mapped into the register
// space), a host command register whose bit 15 stays set while the sensor
// works on a command, and a system state machine that is told to take over a
// new configuration. This header holds the sensor's vocabulary, its start-up
// table, the family's timing constants and the edition record; the laws are
// in Family857Laws.h, the protocol in Sensor857.h.
//
// Header only and free of library dependencies: the library's class and the
// simulator's camera read the same constants.
#ifndef EKR_FAMILY857DATA_H
#define EKR_FAMILY857DATA_H

#include "common/CameraRecord.h"
#include "common/EditionOf.h"
#include "common/FamilyEditions.h"
#include "common/RegEntry.h"

// ---- The sensor's registers (16-bit values at 16-bit addresses) ------------
constexpr unsigned short S857_REG_COMMAND = 0x0040;     // host command; bit 15 busy, else the result code
constexpr unsigned short S857_REG_ROW_START = 0x3002;
constexpr unsigned short S857_REG_COL_START = 0x3004;
constexpr unsigned short S857_REG_ROW_END = 0x3006;
constexpr unsigned short S857_REG_COL_END = 0x3008;
constexpr unsigned short S857_REG_FRAME_LINES = 0x300A; // rows + 29
constexpr unsigned short S857_REG_LINE_LENGTH = 0x300C; // half the line length in sensor clocks
constexpr unsigned short S857_REG_EXPOSURE = 0x3012;    // exposure rows
constexpr unsigned short S857_REG_OFFSET = 0x301E;      // offset x 16
constexpr unsigned short S857_REG_3040 = 0x3040;        // written once at start-up
constexpr unsigned short S857_REG_GAIN_GREEN1 = 0x3056;
constexpr unsigned short S857_REG_GAIN_BLUE = 0x3058;
constexpr unsigned short S857_REG_GAIN_RED = 0x305A;
constexpr unsigned short S857_REG_GAIN_GREEN2 = 0x305C;

constexpr unsigned short S857_3040_VALUE = 0x0041;

// ---- Variables, commands, states and result codes ------------------------------
// A variable (v, offset) is the 16-bit register 0x8000 | (v << 10) | offset.
constexpr unsigned short S857VarAddress(unsigned v, unsigned offset)
{
    return static_cast<unsigned short>(0x8000u | (v << 10) | offset);
}

// The system state variable: its high byte is the sensor's system state.
constexpr unsigned short S857_VAR_STATE_V = 31;
constexpr unsigned short S857_VAR_STATE_OFFSET = 0;
constexpr unsigned short S857_VAR_STATE = S857VarAddress(S857_VAR_STATE_V, S857_VAR_STATE_OFFSET); // 0xFC00

constexpr unsigned short S857_CMD_SET_STATE = 0x8100; // takes the state from S857_VAR_STATE
constexpr unsigned short S857_CMD_GET_STATE = 0x8101; // puts the current state into S857_VAR_STATE
constexpr unsigned short S857_COMMAND_BUSY = 0x8000;  // bit 15 of the command register

constexpr unsigned char S857_STATE_CHANGE_CONFIG = 0x28; // asked for: take over the new registers
constexpr unsigned char S857_STATE_STREAMING = 0x31;     // the state expected afterwards

// Result codes (any other code the sensor returns is passed on unchanged).
constexpr unsigned short S857_OK = 0;
constexpr unsigned short S857_TIMEOUT = 6;   // still busy after the last poll
constexpr unsigned short S857_BUSY = 9;      // the sensor says busy: ask again
constexpr unsigned short S857_BAD_STATE = 12; // the state after a change is not the expected one

// Reads of the command register, and state polls, before the layer gives up
// (without pauses: a sensor that stays busy costs at most this many reads).
constexpr int S857_POLL_LIMIT = 100;

// ---- The start-up table ------------------------------------------------------------
// Written in this order. The kind of a row follows from its register (see
// S857RowKindOf), not from the table.
inline constexpr REG_ENTRY kS857Startup[] = {
    {0x001A, 0x0026}, {REG_PAUSE, 100}, {0x0040, 0x8101}, {0xC972, 0x0005}, {0x098E, 0x4802},
    {0xC802, 0x0000}, {0xC800, 0x0000}, {0xC806, 0x02D7}, {0xC804, 0x01FF}, {0xC80C, 0x00A4},
    {0xC80E, 0x01B2}, {0xC810, 0x0355}, {0xC812, 0x0212}, {0xC814, 0x0031}, {0xC816, 0x0202},
    {0xC86C, 0x00},   {0xC882, 0x3C00}, {0xC884, 0x3C00}, {0xC968, 0x02D8}, {0xC96A, 0x0200},
    {0xC96C, 0x0200}, {0x098E, 0x4960}, {0xC960, 0x0000}, {0xC8FF, 0x00},   {0xA804, 0x0000},
    {0xFC00, 0x0000}, {0x0040, 0x8606}, {0xC864, 0x01},   {0xC858, 0x0011}, {0xC972, 0x0025},
    {0xC972, 0x0025}, {0xC858, 0x0011}, {0xC83D, 0x02},   {0xC83A, 0x0020}, {0xC83C, 0x00},
    {0x9427, 0x00},   {0x9427, 0x00},   {0x9427, 0x00},   {0xC850, 0x00},   {0x001E, 0x0302},
};
static_assert(sizeof kS857Startup / sizeof kS857Startup[0] == 40, "the start-up table has 40 rows");

// The sensor's single-byte registers (written with the low byte of the value).
inline constexpr unsigned short kS857ByteRegisters[] = {0x9427, 0xC83C, 0xC83D, 0xC850,
                                                        0xC864, 0xC86C, 0xC8FF, 0xC962};

enum class S857RowKind { Word, Byte, Command, Pause };

constexpr S857RowKind S857RowKindOf(unsigned short reg)
{
    if (reg == REG_PAUSE)
        return S857RowKind::Pause;
    if (reg == S857_REG_COMMAND)
        return S857RowKind::Command;
    for (unsigned short b : kS857ByteRegisters)
        if (b == reg)
            return S857RowKind::Byte;
    return S857RowKind::Word;
}

namespace family857 {

// What the family's class and the simulated camera share beside the sensor.
struct Family857 {
    const char* pszName = nullptr;
    int iNormalClkMHz = 48;               // sensor clock of the normal speed
    int iSlowClkMHz = 24;                 // sensor clock of the slow speed
    unsigned long long ullSlowAboveUs = 599999;   // exposures above this run slow
    unsigned short usSlowLine = 0xFFF;    // line length of the slow speed, sensor clocks
    unsigned long long ullLongAboveUs = 60000000; // exposures above this (or of more rows) run host-timed
    unsigned int uLongAboveRows = 0xFFFF;
    unsigned short usLongRows = 0x2FFF;   // the exposure register during a long exposure
    double dBudgetBytesPerUs = 35.5;      // USB data budget at 100 %, 10^6 bytes per second
    int iLineExtra = 210;                 // clocks a line has beyond its pixels; subtracted once per frame
    int iFrameExtraRows = 29;             // rows a frame has beyond its window
    int iExposureClockLead = 29;          // clocks the exposure has before its first row
    int iFpsPercAuto = 80;                // bandwidth when automatic bandwidth is asked for
};

inline constexpr Family857 kFamily = {.pszName = "857"};

inline constexpr CameraRecord kMC = [] {
    CameraRecord e;
    e.pszClass = "CCameraS857MC";
    e.pszName = "KPL EKR857MC";
    e.pszShortName = "EKR857MC";
    e.bColor = true;
    e.iBayerPattern = 2; // GRBG
    e.bST4Port = true;
    e.iMaxWidth = 728;
    e.iMaxHeight = 512;
    e.dPixelSize = 5.6;
    e.iBitDepth = 12;
    SetRecordBins(e, {1, 2});
    e.fElecPerADU = 0.0f; // none published for this sensor
    e.iGainMin = 0, e.iGainMax = 100, e.iGainDefault = 50;
    e.iExpMin = 64, e.iExpMax = 60000000, e.iExpDefault = 33000;
    e.iGammaMin = 1, e.iGammaMax = 100, e.iGammaDefault = 50;
    e.iOffsetMin = 0, e.iOffsetMax = 20, e.iOffsetDefault = 0;
    e.iBandwidthMin = 50, e.iBandwidthMax = 100;
    e.iWBMin = 1, e.iWBMax = 100, e.iWBRDefault = 41, e.iWBBDefault = 94;
    e.iAutoGainMax = 50;
    e.usPkg = 938;
    e.iFPSPerc = 80;
    e.iFPSPercUSB3Default = 80; // a USB 2.0 device: never on a USB 3 port
    e.bAutoFPS = false;
    e.bCtrlGain = e.bCtrlExposure = e.bCtrlOffset = e.bCtrlBandwidth = true;
    e.bSupportRAW8 = true;
    e.eController = RecordController::FX2;
    e.eFrameLayout = RecordFrameLayout::Usb2Head;
    e.eSample16 = RecordSample16::SwappedHigh12;
    return e;
}();

inline constexpr const CameraRecord* kEditions[] = {&kMC};

// The family with its edition, for look-ups by class name and the record checks.
inline constexpr FamilyEditions<Family857> kFamilies[] = {EditionsOf(kFamily, kEditions)};

} // namespace family857

#endif // EKR_FAMILY857DATA_H
