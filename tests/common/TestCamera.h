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
#include "Sim.h"

class CTestCamera : public CCameraBase {
public:
    static constexpr int kMaxWidth = 128;
    static constexpr int kMaxHeight = 64;
    // Frame wait of a trigger thread, ms (how long a stop may take).
    static constexpr unsigned int kTriggerWaitMs = 100;

    // The product ID of the test camera: a supported table entry that no camera
    // class drives.
    static unsigned short DefaultPID();

    explicit CTestCamera(unsigned short pid = DefaultPID());
    ~CTestCamera() override;

    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    bool GetImage(unsigned char* buf, int len, int waitMs) override;

    // Bytes of one frame of the current region and format.
    int FrameBytes() const;

    static void WorkingFunc(std::atomic<bool>* run, void* camera);
    static void TriggerFunc(std::atomic<bool>* run, void* camera);

    std::atomic<int> iSetExpCalls{0}; // SetExp calls, for tests of their callers
};

// The simulated camera that CTestCamera drives: product ID pid, frames every
// frameIntervalUs microseconds.
sim::CameraProfile TestCameraProfile(unsigned short pid = CTestCamera::DefaultPID(), double frameIntervalUs = 5000);

#endif // EKR_TESTS_TESTCAMERA_H
