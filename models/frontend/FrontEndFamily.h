// The family record of the analog-front-end skeleton: a sensor whose timing
// the FPGA runs as master and whose exposure the FPGA counts in lines, with an
// analog front end of 8-bit registers whose gain and offset are bit fields
// that may run over two registers. Nothing is written to the sensor itself.
// What a family needs is here: the front end's start-up table and the EXT_IO
// sequence around it, its bit fields, the fixed line time and the frame's
// blank lines, the FPGA line length, the long-exposure threshold and the
// window's start alignment.
//
// Defaults are neutral; values without a neutral choice start unset and
// CheckFrontEndFamily fails the build for one left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_FRONTENDFAMILY_H
#define EKR_FRONTENDFAMILY_H

#include "common/CameraRecord.h"
#include "common/RegEntry.h"

// One bit field of the front end: iWidth bits from bit ucFirstBit of register
// ucKey upward, continuing at bit 0 of the next register.
struct FrontEndField {
    unsigned char ucKey;
    unsigned char ucFirstBit;
    unsigned char ucWidth;
};

struct FrontEndFamily {
    const char* pszName = nullptr;
    RegList startup;                          // the front end's table, written between the EXT_IO steps
    const FrontEndField* pFields = nullptr;   // the bit fields the camera writes
    int iFieldCount = 0;

    // ---- Start-up ------------------------------------------------------------------
    // FPGA_REG_EXT_IO before the table (with their pauses, ms), after it, and
    // once the front end is ready; the status bit that tells it is ready and
    // the attempts at it; the settling pause at the end of the start-up.
    unsigned char aucExtIoBefore[2] = {0, 0};
    unsigned int auExtIoBeforePauseMs[2] = {0, 0};
    unsigned char aucExtIoAfter[3] = {0, 0, 0};
    unsigned char ucExtIoRunning = 0;
    unsigned char ucStatusReady = 0;
    int iReadyAttempts = kUnset;
    unsigned int uSettleMs = 0;

    // ---- Controls -----------------------------------------------------------------
    unsigned char aucGainKeys[2] = {0, 0};    // the gain's fields, both given gain + iGainAdd
    int iGainAdd = 0;
    unsigned char ucOffsetKey = 0;            // the offset's field, given (offset - iOffsetZero) & 0xFF
    int iOffsetZero = 0;

    // ---- Timing --------------------------------------------------------------------
    double dLineUs = kUnsetReal;              // the fixed line time
    int iBlankLines = kUnset;                 // a frame is rows + this lines long
    int iVmaxAdd = kUnset;                    // frame length over the exposure's lines where it stretches
    int iExpLinesGap = kUnset;                // iExpLines = frame length - exposure lines - this
    int iFpgaHmaxDdr = kUnset;                // FPGA line length with the DDR buffer (and the least without)
    unsigned long long ullLongExposureAboveUs = 0; // longer exposures: the FPGA's long-exposure mode
    bool bWaitModeFirstOnExit = false;        // leaving it: the FPGA's wait mode off before its trigger mode
    int iSensorClkKHz = kUnset;
    int iUsb3Rate = kUnset, iUsb2Rate = kUnset; // bytes per ms at 100 %

    // ---- Window --------------------------------------------------------------------
    int iStartXAlign = kUnset, iStartXAlignBin3 = kUnset, iStartYAlign = kUnset;
    int iHblkAdd = 0, iVblkAdd = 0;           // the FPGA's blanking is the start plus these
};

// True for a complete family record; in a constant expression a record with
// a required field left unset fails the build, naming the field.
constexpr bool CheckFrontEndFamily(const FrontEndFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (f.startup.iCount == 0)
        RequiredRecordFieldIsUnset("startup");
    if (f.iFieldCount == 0)
        RequiredRecordFieldIsUnset("pFields");
    if (f.ucStatusReady == 0)
        RequiredRecordFieldIsUnset("ucStatusReady");
    if (f.ullLongExposureAboveUs == 0)
        RequiredRecordFieldIsUnset("ullLongExposureAboveUs");
    EKR_REQUIRE_FIELD(f, iReadyAttempts, kUnset)
    EKR_REQUIRE_FIELD(f, dLineUs, kUnsetReal)
    EKR_REQUIRE_FIELD(f, iBlankLines, kUnset)
    EKR_REQUIRE_FIELD(f, iVmaxAdd, kUnset)
    EKR_REQUIRE_FIELD(f, iExpLinesGap, kUnset)
    EKR_REQUIRE_FIELD(f, iFpgaHmaxDdr, kUnset)
    EKR_REQUIRE_FIELD(f, iSensorClkKHz, kUnset)
    EKR_REQUIRE_FIELD(f, iUsb3Rate, kUnset)
    EKR_REQUIRE_FIELD(f, iUsb2Rate, kUnset)
    EKR_REQUIRE_FIELD(f, iStartXAlign, kUnset)
    EKR_REQUIRE_FIELD(f, iStartXAlignBin3, kUnset)
    EKR_REQUIRE_FIELD(f, iStartYAlign, kUnset)
    return true;
}

#endif // EKR_FRONTENDFAMILY_H
