// What the large-sensor families with per-channel analog gains share (825,
// 837 and 844): four cooled colour cameras with a 14-bit sensor, white
// balance in the sensor's channel gains, every read-out mode written whole
// by each region, hardware binning only at bin 3, and one capture thread and
// long-exposure sequence whose differences are data:
//   - the capture thread: 50 ms after the device reset (825, 837) or 20 ms
//     with the frame and ring set up before the reset (844); no trigger
//     read-out; the frame of a long exposure waited for 2 s, or one frame
//     period where that is longer; automatic bandwidth only where the family
//     says (837);
//   - the long exposure, in 100 ms passes: without the DDR buffer the FPGA's
//     line length set to the family's long-exposure line before the trigger
//     signal rises and back to usPkg before the frame is read; 250 ms after
//     the rise the sensor's streaming register is read back (through its
//     read address) and written with bit 1 set, 50 ms, low power; after the
//     wait low power off, 100 ms, the register as read, 10 ms. The wait ends
//     the family's lead before the exposure's time; exposures of 1,000,999 us
//     or less take one pause ending 400 ms early.
//
// Header only and free of library dependencies (see LargeSensorFamily.h).
#ifndef EKR_CHANNELGAINFAMILY_H
#define EKR_CHANNELGAINFAMILY_H

#include "common/EditionBases.h"
#include "common/EditionOf.h"
#include "largesensor/LargeSensorFamily.h"

namespace channelGain {

// The streaming register, its read address, and the value that stops it.
inline constexpr unsigned short kStreamReg = 0x0200;
inline constexpr unsigned short kStreamReadReg = 0x8200;
inline constexpr int kStreamStop = 1;

inline constexpr LongExposureAction kLongOpening[] = {
    {-1, LongExposureAction::PauseMs, 250},
    {-1, LongExposureAction::Hook, LS_STEP_MODE_HOLD},
    {-1, LongExposureAction::PauseMs, 50},
    {-1, LongExposureAction::LowPower, 1},
};
inline constexpr LongExposureAction kLongClosing[] = {
    {-1, LongExposureAction::LineLength, 0, 0, LongExposureAction::WithoutDdr}, // usPkg again
    {-1, LongExposureAction::LowPower, 0},
    {-1, LongExposureAction::PauseMs, 100},
    {-1, LongExposureAction::Hook, LS_STEP_MODE_RESTORE},
    {-1, LongExposureAction::PauseMs, 10},
};

// The long-exposure sequence with the family's line before the rise (an
// array of one LineLength action) and the lead of the polled wait.
constexpr LongExposureTimeline TimelineOf(const LongExposureAction* pLine, int leadMs)
{
    return {
        .uRaisePauseMs = 0,
        .ullPolledAboveUs = 1000999,
        .uTickMs = 100,
        .iLeadMs = leadMs,
        .iPresencePasses = 10,
        .pTicks = nullptr,
        .iTickCount = 0,
        .pClosing = kLongClosing,
        .iClosingCount = sizeof kLongClosing / sizeof kLongClosing[0],
        .pOpening = kLongOpening,
        .iOpeningCount = sizeof kLongOpening / sizeof kLongOpening[0],
        .iPauseLeadMs = 400,
        .pBeforeRaise = pLine,
        .iBeforeRaiseCount = 1,
    };
}

// The capture thread with the pause after the device reset, automatic
// bandwidth or none, and the set-up before or after the reset.
constexpr CaptureProfile CaptureOf(unsigned int resetPauseMs, bool autoBandwidth, bool setUpBeforeReset)
{
    CaptureProfile p = kLargeSensorCaptureProfile;
    p.uResetPauseMs = resetPauseMs;
    p.bTriggerReadout = false; // no trigger read-out: a trigger mode ends the capture at once
    p.uLongExposureFrameWaitMs = 2000;
    p.bLongWaitFollowsFrame = true;
    p.bAutoBandwidth = autoBandwidth;
    p.bSetUpBeforeReset = setUpBeforeReset;
    return p;
}

// The family record's values the three families share; a family sets its
// table, modes, clock, link rate, start rows, registers and capture.
inline constexpr LargeSensorFamily kFamilyBase = [] {
    LargeSensorFamily f{};
    f.iUsb2Rate = 43272;
    f.usStreamReg = kStreamReg;
    f.iStreamRunValue = 0x04;
    f.iStreamStopValue = kStreamStop;
    f.iStreamPauseMs = 10;
    f.iStreamStartValue = -1;
    f.bGainSetsFpgaGains = true; // the first channel gain is the digital gain
    f.usShutterReg = 0x0206; // SSH1, 16 bit
    f.usStartRowReg = 0x0208;
    f.bStartPosOnly = true; // VBLK is the read-out mode's, written with the window
    f.bStartLogAligned = true;
    f.iStartXAlignBin3 = 6;
    f.iHardBinOnly = 3;
    f.usModeReadReg = kStreamReadReg;
    f.bBandwidthOverFrame = true;
    // The shutter line from the top of the shortest frame (passed as its
    // rows); under one line five lines; a longer exposure stretches the frame
    // to its lines with SSH1 5.
    f.ssh1 = {.fOffsetUs = 0.0f, .iShutterExtra = 0, .iSsh1Min = 1, .iLongAdd = 0, .iLongSsh1 = 5,
              .iExpLinesLess = 0, .iNoLineLess = 5};
    f.ullLongExpUs = 1000000;
    f.ullLongExpUsb2Us = 1000000;
    f.ullLongExpDdrUs = 1000000;
    return f;
}();

// The gain law's values the three families share.
inline constexpr LargeSensorChannelGain kChannelGainBase = {
    .iThreshold = 240,
    .iThresholdHardBin3 = 240,
    .iCodeFull = 4095,
    .iDigitalUnity = 4,
    .iDigitalMax = 255,
    .usWindowRowsReg = 0x020A,
};

// The edition values of the four classes: 14-bit colour, gain 0 to 600 from
// 0, white balance 60 / 99, bandwidth 80 % and automatic at start on any
// host, the ADC081 thermistor, the anti-dew heater, no high-speed control
// (the 837 adds it).
inline constexpr CameraRecord kEditionBase = [] {
    CameraRecord r = kGain600EditionBase;
    r.iBitDepth = 14;
    SetRecordBins(r, {1, 2, 3, 4});
    r.iGainDefault = 0;
    r.iWBRDefault = 60;
    r.iWBBDefault = 99;
    r.iFPSPerc = 80;
    r.iFPSPercUSB3Default = 80;
    r.bCtrlHighSpeed = false;
    r.bCtrlAntiDewHeater = true;
    r.eThermometer = RecordThermometer::ADC081;
    r.iLowGain = 0;
    return r;
}();

// What a family's editions set beyond kEditionBase.
struct EditionValues {
    int iMaxWidth, iMaxHeight;
    double dPixelSize;
    float fElecPerADU;
    int iOffsetMax;
    int iOffsetDefault; // also the offset at the low reference gain (0)
    int iUnityGain, iOffsetUnityGain;
    int iOffsetHighGain; // at the high reference gain (24 dB)
    int usPkg;           // the normal read-out's shortest line
};

constexpr CameraRecord CommonOf(const EditionValues& v)
{
    CameraRecord r = kEditionBase;
    r.iMaxWidth = v.iMaxWidth;
    r.iMaxHeight = v.iMaxHeight;
    r.dPixelSize = v.dPixelSize;
    r.fElecPerADU = v.fElecPerADU;
    r.iOffsetMax = v.iOffsetMax;
    r.iOffsetDefault = v.iOffsetDefault;
    r.iOffsetLowGain = v.iOffsetDefault;
    r.iUnityGain = v.iUnityGain;
    r.iOffsetUnityGain = v.iOffsetUnityGain;
    r.iHighGain = 240;
    r.iOffsetHighGain = v.iOffsetHighGain;
    r.usPkg = v.usPkg;
    return r;
}

} // namespace channelGain

#endif // EKR_CHANNELGAINFAMILY_H
