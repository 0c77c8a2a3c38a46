// One round of the random test on one open camera: a plan drawn from the
// round's seed, four threads that call the library at random moments
// (capture starts and stops and camera modes; format changes, the controls
// that restart capture, stops, soft triggers, closes and reopens; video reads
// with short and endless waits; the exposure state and its image), the
// camera falling silent in some rounds, then a settling part on one thread
// (the exposure left running ends, a stop or a close ends every read, and
// after a stop the next exposure and the next video work), and the header's
// rules checked over the round's log (CallLog.h).
#ifndef EKR_TESTS_RANDOM_RANDOMROUND_H
#define EKR_TESTS_RANDOM_RANDOMROUND_H

#include <cstdint>
#include <string>
#include <vector>

#include "CallLog.h"
#include "EKRCamera2.h"
#include "Sim.h"
#include "common/CameraRecord.h"

namespace random_calls {

// What the test knows of a class's camera: from its properties and controls
// once open, and how its read-out makes an image of a simulated frame.
struct CameraFacts {
    std::string strClass;
    _EKR_CAMERA_INFO info{};
    bool bRaw16 = false, bBin2 = false;             // image type and bin offered
    bool bHardwareBin = false, bHighSpeed = false;  // the controls that restart capture, where listed
    bool bSoftTrigger = false;                      // the soft-edge trigger mode is offered
    RecordFrameLayout eLayout = RecordFrameLayout::FpgaMarks;
    RecordSample16 eSample16 = RecordSample16::LittleEndian;
    bool bFirstRowFromBelow = false;
    sim::FrameFormat eFrameFormat = sim::FrameFormat::Fpga;

    // The facts of the open camera iId of the class, whose simulated camera
    // is pSim; false (with a failure) when they cannot be read.
    bool Read(const std::string& strClass, int iId, const sim::Camera& sim);
    // The formats the rounds change between.
    std::vector<Format> Formats() const;
};

// What the seed decides before the threads start.
struct Plan {
    enum class Silence { None, Now, AtReset };
    enum class Final { Close, StopVideo, StopExposure };
    uint64_t ullSeed = 0;
    long lExposureUs = 0;
    int iMode = EKR_CAM_MODE_FREE_RUN;
    int iChaosMs = 0;
    Silence eSilence = Silence::None;
    int iSilentAtMs = 0, iCloseAfterMs = 0; // from the threads' start; the close from the silence
    bool bChaosCloses = false;              // the changer closes and reopens now and then
    Final eFinal = Final::StopVideo;

    static Plan Of(uint64_t ullSeed, const CameraFacts& cam);
    std::string Text() const;
};

struct RoundResult {
    std::vector<Fault> vFaults;
    std::string strLog; // the calls in order, with their results and times
    bool bSilent = false;
    CloseFigures closes;
};

// Runs one round on the open camera iId (its simulated camera pSim); strTitle
// heads what the round prints should a call hang (the class and the seed).
RoundResult RunRound(const CameraFacts& cam, int iId, sim::Camera& sim, uint64_t ullSeed, const std::string& strTitle);

} // namespace random_calls

#endif // EKR_TESTS_RANDOM_RANDOMROUND_H
