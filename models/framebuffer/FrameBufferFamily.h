// The data that tells one family of frame-buffer cameras, and one edition of a
// family, from another.
//
// Every FPGA frame-buffer camera class runs the one skeleton of
// FrameBufferCamera.h: the same sensor and FPGA programming order, timing
// model, capture and trigger threads and image read-out. What a family changes
// is data: its start-up register table, its read-out modes, its window, gain,
// shutter and bandwidth rules; what an edition changes is its names, product,
// colour, cooling, limits and defaults. A family is one FrameBufferFamily
// constant; an edition one CameraRecord constant (common/CameraRecord.h). The few steps that
// data cannot express are virtual hooks of the skeleton (see there).
//
// Header only and free of library dependencies: the simulator reads the same
// records to build its simulated cameras.
#ifndef EKR_FRAMEBUFFERFAMILY_H
#define EKR_FRAMEBUFFERFAMILY_H

#include "common/CameraRecord.h"
#include "common/CaptureEngine.h"
#include "common/RegEntry.h"
#include "common/StartUpEnd.h"

// The sensor read-out modes of the skeleton.
enum FB_MODE {
    FB_MODE_HARDWARE_BIN = 0, // the sensor bins 2x2 itself (bin 2 or 4 with hardware bin on)
    FB_MODE_HIGH_SPEED = 1,   // normal read-out with the high-speed ADC
    FB_MODE_NORMAL = 2,       // normal read-out with the full-depth ADC
    FB_MODE_COUNT = 3
};

// A sensor register a family must name (no family of the skeleton uses register 0).
inline constexpr unsigned short kUnsetReg = 0;

// One read-out mode: the timing values it sets and how it is programmed.
// InitSensorMode writes, inside one register hold: `before`, then the FPGA's
// ADC and output width, then `after`.
struct FrameBufferMode {
    int iSkipLines = kUnset;  // lines the FPGA drops at the top of each frame
    int iBlankLines = kUnset; // lines added to the rows of a frame (frame time)
    int iPkgMin = kUnset;     // shortest line length in sensor clocks, 8-bit output
    int iPkgMin16 = kUnset;   // the same with 16-bit output
    bool bAdcFull = false;    // FPGA ADC width: full depth (true) or high speed
    bool bOut16 = false;      // FPGA output width follows the 16-bit output (false: always 8 bits)
    RegList before;           // sensor writes before the FPGA width call
    RegList after;            // sensor writes after it
};

// What SetHighSpeedMode does besides storing the flag.
enum FB_HIGH_SPEED_SWITCH {
    FB_HS_REPROGRAM,        // reprograms the read-out (stopping and restarting capture), except
                            // with 16-bit output in the normal read-out, where the flag changes nothing
    FB_HS_REPROGRAM_ALWAYS, // reprograms for every output width
    FB_HS_STORE_ONLY,       // only stores the flag; the next read-out change applies it
};

// What the hardware-bin flag does.
enum FB_HARD_BIN {
    FB_HARDBIN_SENSOR,        // the sensor bins 2x2 at bins 2 and 4 (the hardware-bin read-out)
    FB_HARDBIN_NONE_ACCEPTED, // no hardware bin: SetHardwareBin succeeds and changes nothing
    FB_HARDBIN_NONE_REFUSED,  // no hardware bin: SetHardwareBin fails and changes nothing
    FB_HARDBIN_MODE_ONLY,     // SetHardwareBin stores the flag; above bin 1 it selects the sensor's
                              // hardware-bin mode (timing, margin), but frames arrive unbinned
};

// Gain: gains from iSwitch on use the high conversion gain with the code
// (gain - iSubtrahend) / 3, lower gains the low conversion gain with gain / 3
// (SensorLaws.h, GainCode). A sensor without a conversion-gain switch takes
// gain / 3 at every gain, and its conversion register is never written.
struct FrameBufferGainLaw {
    int iSwitch = kUnset;
    int iSubtrahend = kUnset;
    unsigned short usConvReg = kUnsetReg; // conversion gain: 0 low, 1 high
    unsigned short usCodeReg = kUnsetReg; // gain code; the register after it is written 0
    bool bNoConversionGain = false;       // no switch: iSwitch, iSubtrahend and usConvReg unused
};

// Shutter: VMAX (frame length in lines) and SSH1 (shutter start line) for n
// exposure lines. Beyond the frame time (and in long-exposure mode) the frame
// is stretched; within it the frame keeps its base length B and SSH1 is
// B - n - iMargin, held within [iMargin, B - iMargin] (SensorLaws.h, ShutterLines).
struct FrameBufferShutter {
    int iMargin = kUnset;
    int iMarginHardBin = kUnset;    // the margin in the hardware-bin mode (unset: iMargin)
    int iLongAdd = kUnset;          // normal read-out, beyond the frame: VMAX = n + iLongAdd
    int iLongSSH1 = kUnset;         //   SSH1
    int iLongMulHardBin = kUnset;   // hardware-bin read-out, beyond the frame: VMAX = n x mul + add
    int iLongAddHardBin = kUnset;
    int iLongSSH1HardBin = kUnset;  //   SSH1
    int iBaseRowsHardBin = kUnset;  // hardware-bin read-out, within the frame:
    int iBaseBlankHardBin = kUnset; //   B = rows x iBaseRowsHardBin + blank lines x iBaseBlankHardBin
    int iBaseAddHardBin = kUnset;   //       + iBaseAddHardBin (normal read-out: B = rows + blank lines)
    // Time the sensor spends before it counts exposure lines, us (normal and
    // high-speed read-out): n = (exposure - offset) / line time.
    float fExpOffsetUs = 0.0f;
    float fExpOffsetHighSpeedUs = 0.0f;
    int iExpLinesOffset = 6;        // exposed lines = VMAX - SSH1 - this
};

// The sensor window and the FPGA frame size.
struct FrameBufferWindow {
    unsigned short usStartXReg = kUnsetReg; // 16-bit values: low byte here, bits 8..15 in the next register
    unsigned short usStartYReg = kUnsetReg;
    unsigned short usWidthReg = kUnsetReg;
    unsigned short usHeightReg = kUnsetReg;
    int iWidthAlign = kUnset;         // normal read-out: width = columns raised to a multiple of this
    int iHeightAlign = kUnset;        // normal read-out: height = rows raised to a multiple of this, plus skip lines
    int iHeightRowsMul = 1;           // normal read-out: the window counts this x rows (before the raise)
    bool bHeightAlignAbove = false;   // normal read-out: raised to the next multiple strictly above
    int iHardBinRowsMul = kUnset;     // hardware-bin read-out: height = this x (rows + skip lines), width = 2 x columns
    bool bBinDataLen = false;         // the FPGA's binned data length (frame bytes / 4) is programmed
    int iStartXAlign = kUnset;        // start column rounded down to a multiple of this
    int iStartYAlign = kUnset;        // start row rounded down to a multiple of this...
    int iStartYAlignHardBin = kUnset; // ...and of this in the hardware-bin read-out
    int iStartYMul = 1;               // the start-row registers take this x the start row...
    int iStartYAdd = 0;               // ...plus this
    int iStartXMul = 1;               // the start-column registers take this x the start column...
    int iStartXAdd = 0;               // ...plus this
    bool bLimitBeforeAlign = false;   // the start is pulled back into the sensor before it is aligned
    int iWidthMul = 1;                // normal read-out: the width register takes this x the aligned width
    int iHeightAdd = -1;              // normal read-out: lines added to the height (-1: the skip lines)
    bool bHighByteAtLower = false;    // start and size pairs: bits 8..15 at the named register, the low
                                      // byte at the next one, written low byte first
    bool bNoHardBinRegionTest = false; // no hardware-bin test of the region (even height, width a multiple of 8)
    RegList startPosBeforeHold;       // SetStartPos writes these outside the hold...
    RegList startPosInHold;           // ...and these inside it, before the start registers
    bool bLogRegion = false;          // SetStartPos and Cam_SetResolution log what they programmed
    bool bAlwaysCentre = false;       // SetResolution centres every region (else only one that would not fit)
    bool bOutputBeforeStart = false;  // SetResolution sets the output width before it places the start
                                      // (else after the start, with the window size)
};

// The family record of the skeleton. Written with designated initialisers;
// the defaults are neutral, the values without a neutral choice start unset
// and CheckFrameBufferFamily names the first one a family leaves unset.
struct FrameBufferFamily {
    const char* pszName = nullptr; // the family number, for messages

    // Start-up: the table and the fixed writes after it, inside one hold.
    RegList startup;
    RegList afterStartup;
    RegList startupNoDdr = RegList();  // the start-up table of editions without the frame buffer (empty: startup)
    unsigned short usHoldReg = 0x3001; // the sensor's register hold (1 holds, 0 takes the writes)
    bool bStartupWithoutHold = false;  // the start-up writes go without the hold
    bool bNoSensorClockRequest = false; // InitCamera sends no sensor-clock start request
    bool bNoHold = false;              // the sensor has no register hold: nothing is written for it
    StartUpEnd startUpEnd{};           // how InitCamera ends, once the FPGA is set up

    // Read-out modes (indexed by FB_MODE) and their selection.
    FrameBufferMode aModes[FB_MODE_COUNT];
    bool bHighSpeedFromMember = false; // the high-speed read-out follows bHighSpeed, not InitSensorMode's argument
    bool bHighSpeedWith16 = false;     // the high-speed read-out also serves 16-bit output
    FB_HIGH_SPEED_SWITCH eHighSpeedSwitch = FB_HS_REPROGRAM;
    bool bHardBinFromSettingOnly = false; // SetHardwareBin changes nothing: the flag comes from the saved setting
    FB_HARD_BIN eHardBin = FB_HARDBIN_SENSOR;
    // Timing values of a camera before its first InitSensorMode.
    int iLoadPkgMin = kUnset;
    int iLoadBlankLines = kUnset;
    int iLoadSkipLines = kUnset;

    // Timing and bandwidth.
    int iSensorClkKHz = kUnset;         // the clock SetCMOSClk() selects
    int iUsb3Rate = kUnset;             // bytes per millisecond at 100 % on a USB 3 host
    int iUsb2Rate = kUnset;             // ... on a USB 2 host
    float fHmaxFactor = static_cast<float>(kUnsetReal); // sensor line length = FPGA line length x this
    unsigned short usHmaxReg = kUnsetReg; // sensor line length register (16 bits)
    // The FPGA alone times the lines: no sensor line length is written
    // (fHmaxFactor and usHmaxReg unused).
    bool bNoSensorLineLength = false;
    // Without the DDR buffer on a USB 3 host, 16-bit frames above these sizes
    // get their line length for at most 90 % (0: no such cap).
    int iCap16Pixels = 0;               // iWidth x iHeight x iBin^2
    int iCap16PixelsHardBin = 0;        // iWidth x iHeight with hardware bin on
    float fNoDdrLineFactor = 1.0f;      // factor on the line time needed without the DDR buffer
    // The sensor counts its frame length and shutter in half lines: the line
    // length is half a sensor line, so a line takes 2 x usPkg clocks, and the
    // FPGA frame length and the shutter are written doubled.
    bool bHalfLines = false;
    // Without the DDR buffer, in high-speed mode with 16-bit output, the
    // bandwidth percent is stored at most this (0: no cap).
    int iNoDdrHighSpeed16Cap = 0;
    bool bHardBinTwoLines = true;       // without the DDR buffer, the hardware-bin read-out takes two
                                        // sensor lines per row of the frame

    // Exposure.
    unsigned short usSSH1Reg = kUnsetReg; // shutter register: the start line SSH1, low byte first
    int iShutterBytes = 3;                // its width; the value saturates at it
    bool bShutterHighAtLower = false;     // bits 8.. at the lower registers, written low byte first
    bool bShutterExpLines = false;        // it takes the exposed lines (iExpLines), not SSH1
    unsigned short usVmaxReg = kUnsetReg; // the sensor's frame length, 3 bytes low first, written with
                                          // the FPGA's (unset: the sensor takes it from the FPGA)
    FrameBufferShutter shutter;
    int iLongExpLeadMs = kUnset;        // the long exposure ends this long before its time (closing steps)
    int iLongExpPauseLeadMs = kUnset;   // the same for exposures waited in one pause (unset: iLongExpLeadMs)
    // The capture thread switches the FPGA's wait and trigger modes on before
    // each long exposure; SetExp entering long-exposure mode writes nothing
    // (false: SetExp switches them on when it enters the mode).
    bool bLongModeByThread = false;
    // The polled wait of a long exposure: its tick and the actions keyed by
    // tick (null: low power from tick 60, the line-sync stop from tick 80).
    unsigned int uLongExpTickMs = 10;
    const LongExposureAction* pLongExpTicks = nullptr;
    int iLongExpTickCount = 0;

    // Gain and offset.
    FrameBufferGainLaw gain;
    unsigned short usOffsetReg = kUnsetReg; // 16-bit black level
    // The sensor's black level has no register known here (usOffsetReg stays
    // unset): SetBrightness opens and closes the register hold with nothing
    // between and reports false, which a set of the Offset control answers
    // with the general failure; the offset stays as it was.
    bool bNoOffsetRegister = false;

    // The sensor clamp, opened for video and closed for single exposures
    // (written without the hold, only when the kind of capture changes; the
    // start-up table leaves it closed). Empty: no clamp.
    RegList clampOpen = RegList();
    RegList clampClose = RegList();

    FrameBufferWindow window;

    // Non-zero: every sensor write besides the start-up table, the gain and the
    // shutter goes, with the same value and in the same order, to this register
    // (a sensor with another register layout, which the camera translates).
    unsigned short usRedirectReg = 0;

    // Threads.
    RegList stopAfter = RegList(); // written after standby when the sensor stops streaming
    bool bTriggerReadout = true; // the trigger thread receives triggered frames (false: it returns at once)
    int iEmptyReadsReset = 4;    // empty reads in a row that reset device and stream
    // A family's own capture profile and long-exposure timeline, in place of
    // the ones the skeleton derives from the fields above (null: derived).
    const CaptureProfile* pCaptureProfile = nullptr;
    const LongExposureTimeline* pLongExposure = nullptr;
};

// True for a complete family record; in a constant expression a record with
// a required field left unset fails the build, naming the field.
constexpr bool CheckFrameBufferFamily(const FrameBufferFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (f.startup.iCount == 0)
        RequiredRecordFieldIsUnset("startup");
    for (const FrameBufferMode& m : f.aModes) {
        EKR_REQUIRE_FIELD(m, iSkipLines, kUnset)
        EKR_REQUIRE_FIELD(m, iBlankLines, kUnset)
        EKR_REQUIRE_FIELD(m, iPkgMin, kUnset)
        EKR_REQUIRE_FIELD(m, iPkgMin16, kUnset)
    }
    EKR_REQUIRE_FIELD(f, iLoadPkgMin, kUnset)
    EKR_REQUIRE_FIELD(f, iLoadBlankLines, kUnset)
    EKR_REQUIRE_FIELD(f, iLoadSkipLines, kUnset)
    EKR_REQUIRE_FIELD(f, iSensorClkKHz, kUnset)
    EKR_REQUIRE_FIELD(f, iUsb3Rate, kUnset)
    EKR_REQUIRE_FIELD(f, iUsb2Rate, kUnset)
    if (!f.bNoSensorLineLength) {
        EKR_REQUIRE_FIELD(f, fHmaxFactor, kUnsetReal)
        EKR_REQUIRE_FIELD(f, usHmaxReg, kUnsetReg)
    }
    EKR_REQUIRE_FIELD(f, usSSH1Reg, kUnsetReg)
    EKR_REQUIRE_FIELD(f, shutter.iMargin, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iLongAdd, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iLongSSH1, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iLongMulHardBin, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iLongAddHardBin, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iLongSSH1HardBin, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iBaseRowsHardBin, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iBaseBlankHardBin, kUnset)
    EKR_REQUIRE_FIELD(f, shutter.iBaseAddHardBin, kUnset)
    EKR_REQUIRE_FIELD(f, iLongExpLeadMs, kUnset)
    if (!f.gain.bNoConversionGain) {
        EKR_REQUIRE_FIELD(f, gain.iSwitch, kUnset)
        EKR_REQUIRE_FIELD(f, gain.iSubtrahend, kUnset)
        EKR_REQUIRE_FIELD(f, gain.usConvReg, kUnsetReg)
    }
    EKR_REQUIRE_FIELD(f, gain.usCodeReg, kUnsetReg)
    if (!f.bNoOffsetRegister) {
        EKR_REQUIRE_FIELD(f, usOffsetReg, kUnsetReg)
    }
    EKR_REQUIRE_FIELD(f, window.usStartXReg, kUnsetReg)
    EKR_REQUIRE_FIELD(f, window.usStartYReg, kUnsetReg)
    EKR_REQUIRE_FIELD(f, window.usWidthReg, kUnsetReg)
    EKR_REQUIRE_FIELD(f, window.usHeightReg, kUnsetReg)
    EKR_REQUIRE_FIELD(f, window.iWidthAlign, kUnset)
    EKR_REQUIRE_FIELD(f, window.iHeightAlign, kUnset)
    EKR_REQUIRE_FIELD(f, window.iHardBinRowsMul, kUnset)
    EKR_REQUIRE_FIELD(f, window.iStartXAlign, kUnset)
    EKR_REQUIRE_FIELD(f, window.iStartYAlign, kUnset)
    EKR_REQUIRE_FIELD(f, window.iStartYAlignHardBin, kUnset)
    return true;
}

#endif // EKR_FRAMEBUFFERFAMILY_H
