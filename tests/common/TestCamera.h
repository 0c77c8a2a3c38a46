// CTestCamera: a minimal camera model for tests, so that the camera core and the
// public interface can be tested against simulated cameras before the real
// models exist.
//
// It is an FPGA camera of 128 x 64 pixels (bins 1 and 2, RAW8 and RAW16): the
// region sets the FPGA's width and height registers, so the simulator sends
// frames of that size; the capture thread streams them with the core's bulk
// engine into the ring, and GetImage hands out the frame as it arrived (markers
// included, no correction or conversion). Trigger camera modes run a trigger
// thread that delivers one frame per trigger. Exposures above 999,999 us use
// the FPGA-timed long-exposure mode bits (the frame itself arrives as usual).
//
// Use it with TestCameraProfile(): the simulated camera of the same product ID.
#ifndef EKR_TESTS_TESTCAMERA_H
#define EKR_TESTS_TESTCAMERA_H

#include <atomic>

#include "CameraBase.h"
#include "CirBuf.h"
#include "Sim.h"
#include "common/ApplyRecord.h"

// The test camera's edition record, applied by its constructor like every
// model's (its class is in no product table; the product ID is the test's).
inline constexpr CameraRecord kTestCameraRecord = {
    .pszClass = "CTestCamera",
    .pszName = "KPL EKRTEST",
    .pszShortName = "EKRTEST",
    .iBayerPattern = EKR_BAYER_RGGB,
    .bUSB3Camera = true,
    .iMaxWidth = 128,
    .iMaxHeight = 64,
    .dPixelSize = 3.75,
    .iBitDepth = 12,
    .acBins = {1, 2},
    .fElecPerADU = 0,
    .iGainMin = 0, .iGainMax = 100, .iGainDefault = 10,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iOffsetMin = 0, .iOffsetMax = 50, .iOffsetDefault = 5,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iWBMin = 1, .iWBMax = 99, .iWBRDefault = 50, .iWBBDefault = 50,
    .iAutoGainMax = 50,
    .usPkg = 0,
    .iFPSPerc = 80,
    .iFPSPercUSB3Default = 100,
    .bCtrlGain = true, .bCtrlExposure = true, .bCtrlOffset = true,
    .bCtrlBandwidth = true, .bCtrlBandwidthAuto = true,
    .bSupportRAW8 = true, .bSupportRAW16 = true,
};
static_assert(CheckCameraRecord(kTestCameraRecord));

// The test camera with a sensor of width x height pixels.
constexpr CameraRecord TestCameraRecord(int width, int height)
{
    CameraRecord r = kTestCameraRecord;
    r.iMaxWidth = width;
    r.iMaxHeight = height;
    return r;
}

class CTestCamera : public CCameraBase {
public:
    static constexpr int kMaxWidth = kTestCameraRecord.iMaxWidth;
    static constexpr int kMaxHeight = kTestCameraRecord.iMaxHeight;
    // Frame wait of a trigger thread, ms (how long a stop may take).
    static constexpr unsigned int kTriggerWaitMs = 100;

    // The product ID of the test camera: a supported table entry that no camera
    // class drives.
    static unsigned short DefaultPID();

    explicit CTestCamera(unsigned short pid = DefaultPID(), const CameraRecord& record = kTestCameraRecord);
    ~CTestCamera() override;

    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    bool GetImage(unsigned char* buf, int len, int waitMs) override;

    // Bytes of one frame of the current region and format.
    int FrameBytes();
    // The capture GetImage reads: the public interface's reader's, or, for a
    // test that calls GetImage itself (no reader tag set), the current one.
    unsigned int ReaderTagOrCurrent() const { return uiReaderTag ? uiReaderTag.load() : CIRBUF_CURRENT_TAG; }

    static void WorkingFunc(std::atomic<bool>* run, void* camera);
    static void TriggerFunc(std::atomic<bool>* run, void* camera);

    std::atomic<int> iSetExpCalls{0}; // SetExp calls, for tests of their callers
};

// The simulated camera that CTestCamera drives: product ID pid, frames every
// frameIntervalUs microseconds.
sim::CameraProfile TestCameraProfile(unsigned short pid = CTestCamera::DefaultPID(), double frameIntervalUs = 5000);

#endif // EKR_TESTS_TESTCAMERA_H
