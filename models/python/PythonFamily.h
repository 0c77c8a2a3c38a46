// The family record of the PYTHON-sensor cameras: what one family brings to
// CPythonFamilyCamera besides the sensor's own stages (PythonStages.h).
//
// The sensor times everything itself: the exposure in microseconds, the frame
// period (in microseconds, less the sensor's fixed 50 us) at the chosen
// bandwidth, the analogue gain stage and the digital gain, the offset and the
// window (columns in units of 8, first and last row). The FPGA behind it frames
// the data without a frame buffer and takes whole bytes: its control register
// (at start-up, streaming, stopped), its format register (8-bit output of the
// normal and the high-speed read-out, 16-bit output), the window size and the
// channel gains under its hold.
//
// Timing geometry: rows = window rows, columns = window columns plus
// iColumnExtra; with the hardware-bin flag the window alone. Row time (ns) =
// columns x iRowNsNum / iRowNsDen plus the read-out's addend, at least the
// read-out's floor; frame time = rows x row time + iFrameExtraUs.
//
// Records are written with designated initialisers; values without a neutral
// choice start unset and CheckPythonFamily turns them into a build error.
//
// Header only and free of library dependencies: the simulator builds its
// simulated cameras from the same records.
#ifndef EKR_PYTHONFAMILY_H
#define EKR_PYTHONFAMILY_H

#include "common/CameraRecord.h"
#include "common/CaptureEngine.h"
#include "python/PythonStages.h"

// Row-time terms of one read-out (the sensor program it loads).
struct PythonReadout {
    int iRowAddNs = kUnset;   // added to the columns' time
    int iRowFloorNs = kUnset; // the shortest row
    // Analogue gain stage words (0xCC) below and from the gain switch.
    int iStageLow = kUnset, iStageHigh = kUnset;
    int iFpgaFormat8 = kUnset; // FPGA format byte of 8-bit output
};

struct PythonRegisters {
    unsigned short usOffset = kUnsetReg;       // black level, whole register
    unsigned short usFramePeriod = kUnsetReg;  // frame period less the fixed part, us
    unsigned short usExposure = kUnsetReg;     // exposure, us
    unsigned short usGainStage = kUnsetReg;    // analogue stage
    unsigned short usDigitalGain = kUnsetReg;
    unsigned short usWindowColumns = kUnsetReg; // low byte first column / 8, high byte end / 8 + 1
    unsigned short usWindowFirstRow = kUnsetReg;
    unsigned short usWindowLastRow = kUnsetReg;
    static constexpr unsigned short kUnsetReg = 0xFFFF;
};

struct PythonFamily {
    const char* pszName = nullptr; // "803"

    // The family's own writes after the sensor program at start-up.
    PythonStage afterProgram;
    PythonReadout normal;    // normal row overhead (NROT program)
    PythonReadout highSpeed; // zero row overhead (ZROT program), USB 3 hosts only
    PythonRegisters regs;

    // ---- Timing ------------------------------------------------------------------
    int iSensorClk = kUnset;      // the clock the family runs at (bandwidth refused below it)
    int iColumnExtra = kUnset;    // columns added to the window's
    int iRowNsNum = kUnset, iRowNsDen = kUnset;
    int iFrameExtraUs = kUnset;   // the sensor's fixed part of a frame
    long long llUsb2BytesPerSec = kUnset; // what a USB 2 host carries

    // ---- Gain --------------------------------------------------------------------
    int iGainSwitch = kUnset;     // from this gain the upper stage
    int iDigitalBaseLow = kUnset; // digital gain below the switch: this + step x gain
    int iDigitalStep = kUnset;

    // ---- Window ------------------------------------------------------------------
    int iStartXAlign = kUnset, iStartYAlign = kUnset;

    // ---- FPGA --------------------------------------------------------------------
    unsigned char ucCtrlInit = 0, ucCtrlRun = 0, ucCtrlStop = 0;
    unsigned char ucFormat16 = 0;

    // ---- Capture -----------------------------------------------------------------
    CaptureProfile capture;
    LongExposureTimeline longExposure;
};

#define EKR_REQUIRE_PY_FIELD(rec, field)                                                                       \
    if ((rec).field == kUnset)                                                                                 \
        RequiredRecordFieldIsUnset(#field);

constexpr bool CheckPythonReadout(const PythonReadout& r)
{
    EKR_REQUIRE_PY_FIELD(r, iRowAddNs)
    EKR_REQUIRE_PY_FIELD(r, iRowFloorNs)
    EKR_REQUIRE_PY_FIELD(r, iStageLow)
    EKR_REQUIRE_PY_FIELD(r, iStageHigh)
    EKR_REQUIRE_PY_FIELD(r, iFpgaFormat8)
    return true;
}

// True for a complete record; in a constant expression an incomplete record
// fails the build at its first unset field.
constexpr bool CheckPythonFamily(const PythonFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    CheckPythonReadout(f.normal);
    CheckPythonReadout(f.highSpeed);
    for (unsigned short reg : {f.regs.usOffset, f.regs.usFramePeriod, f.regs.usExposure, f.regs.usGainStage,
                               f.regs.usDigitalGain, f.regs.usWindowColumns, f.regs.usWindowFirstRow,
                               f.regs.usWindowLastRow})
        if (reg == PythonRegisters::kUnsetReg)
            RequiredRecordFieldIsUnset("regs");
    EKR_REQUIRE_PY_FIELD(f, iSensorClk)
    EKR_REQUIRE_PY_FIELD(f, iColumnExtra)
    EKR_REQUIRE_PY_FIELD(f, iRowNsNum)
    EKR_REQUIRE_PY_FIELD(f, iRowNsDen)
    EKR_REQUIRE_PY_FIELD(f, iFrameExtraUs)
    EKR_REQUIRE_PY_FIELD(f, llUsb2BytesPerSec)
    EKR_REQUIRE_PY_FIELD(f, iGainSwitch)
    EKR_REQUIRE_PY_FIELD(f, iDigitalBaseLow)
    EKR_REQUIRE_PY_FIELD(f, iDigitalStep)
    EKR_REQUIRE_PY_FIELD(f, iStartXAlign)
    EKR_REQUIRE_PY_FIELD(f, iStartYAlign)
    if (f.ucCtrlRun == f.ucCtrlStop || f.ucFormat16 == 0)
        RequiredRecordFieldIsUnset("FPGA bytes");
    if (f.capture.iXferBlock <= 0)
        RequiredRecordFieldIsUnset("capture");
    if (f.longExposure.uTickMs == 0)
        RequiredRecordFieldIsUnset("longExposure");
    return true;
}

#endif // EKR_PYTHONFAMILY_H
