// The family record of the byte-register skeleton: sensors whose registers
// are single bytes at 16-bit addresses, written through the USB controller,
// behind an FPGA programmed through the shared FPGA register map (window,
// master mode, DDR buffer, channel gains). What a family's sensor needs is
// here: its start-up table, the sensor register vocabulary (ByteRegSensor.h
// names the registers every family of the skeleton shares), the two line
// lengths and their switch, the line clock, the frame's blank lines and its
// length limits, the window offsets and the gain law in decibels.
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

struct ByteRegFamily {
    const char* pszName = nullptr;
    RegList startup;                          // written once at start-up, sensor in standby after it

    // ---- Line and frame ----------------------------------------------------------
    unsigned long long ullLongLineAboveUs = 0; // exposures above this take the long line
    int iShortLine = kUnset, iLongLine = kUnset; // line-length register values
    int iPkgPerLine = 2;                      // usPkg = this x the line-length register value
    double dPkgPerUs = kUnsetReal;            // line time, us = usPkg / this
    int iBlankLines = kUnset;                 // a frame is rows + this lines long
    int iVmaxMin = kUnset, iVmaxMax = kUnset; // limits of the frame-length register
    int iExpLinesLess = 4;                    // the exposure register holds lines less this
    int iXferTimeUs = kUnset;                 // the capture thread's allowance on top of the frame time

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

// True for a complete family record; in a constant expression a record with
// a required field left unset fails the build, naming the field.
constexpr bool CheckByteRegFamily(const ByteRegFamily& f)
{
    if (f.pszName == nullptr)
        RequiredRecordFieldIsUnset("pszName");
    if (f.startup.iCount == 0)
        RequiredRecordFieldIsUnset("startup");
    if (f.ullLongLineAboveUs == 0)
        RequiredRecordFieldIsUnset("ullLongLineAboveUs");
    EKR_REQUIRE_FIELD(f, iShortLine, kUnset)
    EKR_REQUIRE_FIELD(f, iLongLine, kUnset)
    EKR_REQUIRE_FIELD(f, dPkgPerUs, kUnsetReal)
    EKR_REQUIRE_FIELD(f, iBlankLines, kUnset)
    EKR_REQUIRE_FIELD(f, iVmaxMin, kUnset)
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
