// The records of the direct-register cameras: cameras without FPGA, whose USB
// controller passes 16-bit register writes and reads straight to the sensor
// and streams its pixels to the host.
//
// DirectSensor describes the sensor, whatever the controller in front of it:
// its register vocabulary, the start-up table, the control words, the gain
// bands, the PLL and clock rules, the line and frame arithmetic and the
// thermometer. Cameras of one sensor on different controllers share one
// DirectSensor record. DirectFamily holds what the cameras of one controller
// add: the clock and exposure thresholds of their setters, the USB data
// budget and the bandwidth defaults.
//
// Header only and free of library dependencies (the simulator reads the same
// records).
#ifndef EKR_DIRECTFAMILY_H
#define EKR_DIRECTFAMILY_H

#include "common/CameraRecord.h"
#include "common/RegEntry.h"

// The sensor's registers (16 bits wide at 16-bit addresses); 0 where the
// sensor has none.
struct DirectRegisters {
    unsigned short usRowStart = 0, usColStart = 0;    // first row and column read out
    unsigned short usRowEnd = 0, usColEnd = 0;        // last row and column
    unsigned short usFrameLines = 0;                  // frame length, lines
    unsigned short usLineLength = 0;                  // line length, pixel clocks
    unsigned short usExposure = 0;                    // exposure, lines
    unsigned short usControl = 0;                     // control word
    unsigned short usOffset = 0;                      // black level
    unsigned short usPixDiv = 0, usSysDiv = 0;        // PLL output dividers
    unsigned short usPreDiv = 0, usPllMult = 0;       // PLL input divider and multiplier
    unsigned short usGainG1 = 0, usGainBlue = 0;      // colour channel gains
    unsigned short usGainRed = 0, usGainG2 = 0;
    unsigned short usGainGlobal = 0;                  // global gain (mono)
    unsigned short usGainCtrl = 0;                    // analog gain step and clock-mode bits
    unsigned short usTemp = 0;                        // raw temperature reading
};

// One band of the gain: from iFrom up to the next band's iFrom - 1, the
// analog step (bits of the gain-control register) and the digital code
// c = iMul x gain - iSub, mono and colour.
struct DirectGainBand {
    int iFrom;
    unsigned short usStep;
    int iMulMono, iSubMono;
    int iMulColour, iSubColour;
};

inline constexpr int kDirectGainBands = 6;

struct DirectSensor {
    const char* pszName = nullptr;
    DirectRegisters regs;
    RegList startup;                       // written whole at start-up (REG_PAUSE rows pause)

    // Control words.
    unsigned short usCtrlStopped = 0;      // the sensor holds
    unsigned short usCtrlStreaming = 0;    // the sensor streams
    unsigned short usCtrlClockChange = 0;  // written before a PLL change
    unsigned short usCtrlStreamingBit = 0; // the bit that tells streaming from stopped
    unsigned short usCtrlSnapBit = 0;      // set on each pass of a single exposure (0: no such write)

    // Gain: the bands, the highest gain, the control register's high bits at
    // the normal clocks and in the slow mode (kept in the low 12 bits: the
    // band's step), and the white-balance value of unity.
    DirectGainBand aGain[kDirectGainBands] = {};
    int iGainMax = kUnset;
    unsigned short usGainCtrlNormal = 0, usGainCtrlSlow = 0;
    unsigned short usGainCtrlKeep = 0;     // bits of the control register a return to the normal clocks keeps
    int iWbUnity = kUnset;

    // Clocks, MHz: the slow mode, the high-speed base clock (half of it
    // without high speed), the over-clock limit (percent), the PLL dividers
    // that make the multiplier the pixel clock, and the clocks above which the
    // PLL is programmed.
    int iSlowClkMHz = kUnset;
    int iHighSpeedClkMHz = kUnset;
    int iOverClockMaxPerc = kUnset;
    int iPllPreDiv = kUnset, iPllPixDiv = kUnset, iPllSysDiv = kUnset;
    int iPllAboveMHz = kUnset;
    unsigned int uSlowSwitchPauseMs = 0;   // the sensor holds this long around a switch to the slow clock
    unsigned int uPllSettleMs = 0;         // after a PLL change

    // Lines and frames: blank lines of a frame, pixel clocks a frame is
    // shorter than its lines, pixel clocks an exposure is shorter than its
    // lines, the shortest and longest bandwidth line, the exposure register's
    // ceiling and its value in the long-exposure mode.
    int iBlankLines = kUnset;
    int iFrameClocksLess = kUnset;
    int iExposureClocksLess = kUnset;
    int iLineMin = kUnset, iLineMax = kUnset;
    unsigned int uExposureMax = 0;
    unsigned short usLongExposureValue = 0;

    // Thermometer: degrees = raw x dTempScale + dTempOffset, accepted within
    // [dTempMin, dTempMax]; a raw 0 is no reading.
    double dTempScale = kUnsetReal, dTempOffset = 0, dTempMin = 0, dTempMax = 0;

    int iOffsetScale = 1;                  // black-level units per offset step
};

// One row of a PLL table by clock (MHz): output dividers, the input divider
// with and without high speed, the multiplier.
struct DirectPllRow {
    int iMHz;
    int iSysDiv, iPixDiv;
    int iPreDivHighSpeed, iPreDivNormal;
    int iMult;
};

// What the cameras of one controller add to the sensor.
struct DirectFamily {
    const char* pszName = nullptr;
    const DirectSensor* pSensor = nullptr;
    // Exposures above this run on the sensor's slow clock (and its line).
    unsigned long long ullSlowAboveUs = 0;
    int iSlowLine = kUnset;                // the line length while the slow clock runs
    // Exposures above this (or of more lines than the exposure register
    // holds) take the long-exposure path.
    unsigned long long ullLongAboveUs = 0;
    // The long exposure's frame: lines read out while the host waits, and
    // what the wait adds, ms.
    int iLongFrameLines = kUnset;
    int iLongWaitAddMs = 0;
    unsigned int uLongClockStopPauseMs = 0; // before the clock stops
    // The USB data budget, MB/s: at load, and on a USB 2 host.
    int iDataBudgetLoad = kUnset, iDataBudgetUsb2 = kUnset;
    // Automatic bandwidth starts here on a USB 3 and a USB 2 host.
    int iAutoFpsUsb3 = kUnset, iAutoFpsUsb2 = kUnset;
    int iLongLineAdd = 0;                  // "try lowing pkg": the line length this much longer
    // The PLL from a table by clock (null: the sensor's dividers, the clock as
    // the multiplier, above the sensor's PLL floor).
    const DirectPllRow* pPll = nullptr;
    int iPllRows = 0;
    // The controller feeds the sensor 48 MHz, or 24 MHz in the slow mode, on
    // request; the pixel clock is then the PLL's clock with high speed and
    // half of it without.
    bool bControllerClock = false;
    // A region's pixels (bin included) must be a whole multiple of this; 0:
    // its sensor rows must be even and its sensor columns a multiple of 8.
    int iRegionPixelMultiple = 0;
    // The read-out applies the gamma to 16-bit output too (else to 8-bit
    // output only).
    bool bGamma16 = true;
};

// The row of a clock in the family's PLL table, null when it has none.
constexpr const DirectPllRow* DirectPllRowOf(const DirectFamily& f, int mhz)
{
    for (int i = 0; i < f.iPllRows; i++)
        if (f.pPll[i].iMHz == mhz)
            return &f.pPll[i];
    return nullptr;
}

constexpr bool CheckDirectFamily(const DirectFamily& f)
{
    // A family without a sensor fails here too: reading through a null
    // pointer is no constant expression. (Its address is not compared: a
    // sanitizer build cannot in a constant expression.)
    if (f.pszName == nullptr || f.pSensor->pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    const DirectSensor& s = *f.pSensor;
    EKR_REQUIRE_FIELD(s, iGainMax, kUnset)
    EKR_REQUIRE_FIELD(s, iWbUnity, kUnset)
    EKR_REQUIRE_FIELD(s, iSlowClkMHz, kUnset)
    EKR_REQUIRE_FIELD(s, iHighSpeedClkMHz, kUnset)
    EKR_REQUIRE_FIELD(s, iOverClockMaxPerc, kUnset)
    EKR_REQUIRE_FIELD(s, iPllPreDiv, kUnset)
    EKR_REQUIRE_FIELD(s, iPllPixDiv, kUnset)
    EKR_REQUIRE_FIELD(s, iPllSysDiv, kUnset)
    EKR_REQUIRE_FIELD(s, iPllAboveMHz, kUnset)
    EKR_REQUIRE_FIELD(s, iBlankLines, kUnset)
    EKR_REQUIRE_FIELD(s, iFrameClocksLess, kUnset)
    EKR_REQUIRE_FIELD(s, iExposureClocksLess, kUnset)
    EKR_REQUIRE_FIELD(s, iLineMin, kUnset)
    EKR_REQUIRE_FIELD(s, iLineMax, kUnset)
    EKR_REQUIRE_FIELD(s, dTempScale, kUnsetReal)
    EKR_REQUIRE_FIELD(f, iSlowLine, kUnset)
    EKR_REQUIRE_FIELD(f, iLongFrameLines, kUnset)
    EKR_REQUIRE_FIELD(f, iDataBudgetLoad, kUnset)
    EKR_REQUIRE_FIELD(f, iDataBudgetUsb2, kUnset)
    EKR_REQUIRE_FIELD(f, iAutoFpsUsb3, kUnset)
    EKR_REQUIRE_FIELD(f, iAutoFpsUsb2, kUnset)
    if (s.startup.iCount == 0)
        RequiredRecordFieldIsUnset("startup");
    return true;
}

#endif // EKR_DIRECTFAMILY_H
