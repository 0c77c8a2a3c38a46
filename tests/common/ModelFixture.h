// The shared fixture of the tests that drive camera classes of the library
// through the public interface against simulated cameras: a fresh simulated
// bus per test, a class's simulated camera plugged by class name (the
// simulator's profile look-up, SimProfiles.h), enumerated, opened and
// initialised, helpers for controls, formats and captures of the open camera,
// and readers of the simulated camera's 8-bit and 16-bit sensor registers and
// of its FPGA registers.
//
// A class without a simulator profile fails the test with "no simulator
// profile for CLASS"; it never gets a default camera.
#ifndef EKR_TESTS_MODELFIXTURE_H
#define EKR_TESTS_MODELFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CameraBase.h"
#include "EKRCamera2.h"
#include "LiveLog.h"
#include "Sim.h"
#include "SimProfiles.h"
#include "TestUtil.h"

// The camera ID bound to the simulated camera's port path, -1 when none.
int CameraIdOf(const sim::Camera* pCam);

// The image an open camera's read-out makes of the simulator's frame with
// this counter at iWidth x iHeight RAW8, bin 1, without flips or corrections
// (colour or mono as the camera's properties say).
std::vector<uint8_t> ExpectedRaw8(int iCameraID, uint16_t usCounter, int iWidth, int iHeight);

class ModelTest : public ::testing::Test {
protected:
    // Skips without umockdev-wrapper; else a fresh bus.
    void SetUp() override;
    // Closes every camera, removes the bus and frees every ID.
    void TearDown() override;
    // Closes every camera, replaces the bus by an empty one and frees every ID.
    void FreshBus();

    // Plugs a camera of the profile (port path from the root hub of iBus;
    // empty: the next free root port); null, with a failure, when it cannot.
    sim::Camera* Plug(const sim::CameraProfile& profile, std::vector<uint8_t> vPorts = {}, int iBus = 1);
    // Plugs the simulated camera of a class; null, with a failure, when the
    // class has no simulator profile or the camera cannot be plugged.
    sim::Camera* PlugClass(const std::string& strClass, const sim::ProfileOptions& options = {},
                           std::vector<uint8_t> vPorts = {}, int iBus = 1);
    // Enumerates, then opens and initialises the camera bound to pCam's port;
    // it becomes the fixture's camera (pSim, iId). Returns its ID, -1 (with a
    // failure) when it cannot.
    int OpenPlugged(sim::Camera* pCam);
    // PlugClass, then OpenPlugged.
    int OpenClass(const std::string& strClass, const sim::ProfileOptions& options = {});
    // Plugs the simulated camera of a class whose frame buffer never reports
    // ready, opens it and returns the result of its initialisation (the
    // camera stays open; *ppCam, when given, receives the simulated camera).
    int InitWithDeadFrameBuffer(const std::string& strClass, sim::Camera** ppCam = nullptr);

    // The camera object behind an ID (null when not open); that of iId.
    static CCameraBase* Object(int iCameraID);
    CCameraBase* Object() const { return Object(iId); }

    // Controls and format of the open camera (failures are reported).
    long Control(EKR_CONTROL_TYPE eType) const;
    void SetControl(EKR_CONTROL_TYPE eType, long lValue, bool bAuto = false);
    void SetFormat(int iWidth, int iHeight, int iBin, EKR_IMG_TYPE eType);
    // Bytes of one image of a region and format; of the current format.
    static long ImageBytes(int iWidth, int iHeight, EKR_IMG_TYPE eType);
    long ImageBytes() const;

    // One video image, or an empty vector when none arrives within waitMs
    // (by default long enough for a busy machine: it only ends a hang).
    std::vector<uint8_t> ReadVideo(int waitMs = 20000);
    // Waits until the single exposure is no longer working; its final state.
    EKR_EXPOSURE_STATE WaitExposure(int limitMs);
    // How often what stands in a log.
    static int CountIn(const std::string& log, const std::string& what);
    // Whether the log holds these lines, each after the one before.
    static bool InOrder(const std::string& log, std::initializer_list<const char*> lines);
    // The number that stands right after the first mark in the log (a pause
    // logged, what was left of it); nullopt when the log has no such mark.
    static std::optional<long long> NumberAfter(const std::string& log, const std::string& mark);
    // How a log line of the open camera that names its (USB) product ID reads
    // between the thread ID and the function name ("[pid,tid ID::func]: ").
    std::string ProductIdPrefix() const;
    // Runs body with the library's debug lines captured; returns them. The
    // lines are switched on process-wide for the body alone, not through the
    // camera's setting (EKREnableDebugLog), which a stop or a close in the
    // body would save for the model's later opens, in later tests too.
    std::string WithLog(const std::function<void()>& body);
    // Runs body with the debug lines (switched on as WithLog does) running
    // into a LiveLog, for which the body may wait; a camera the body closed
    // is opened again (OpenPlugged). Returns the log.
    std::string WithLiveLog(const std::function<void(LiveLog&)>& body);
    // A pause that a stop or a close ends (CCameraBase::PauseUntilStopped),
    // each in turn: prepare (outside the log) makes ready, begin starts what
    // pauses; once the pause has begun (its log line pszBegins), the stop of
    // the capture (a video's where bVideo, else a single exposure's) or the
    // close comes, and settle (may be empty) waits for what paused to end.
    // The log then says what was left of the pause after pszCut: more than
    // nothing, less than the whole pause (llPauseUs), and check (may be
    // empty) looks at the rest. A busy machine may hold the stop or the
    // close up until the pause has passed, leaving nothing to cut: the try
    // is then made again, up to five times.
    struct PauseCut {
        const char* pszBegins;
        const char* pszCut;
        long long llPauseUs;
        bool bVideo;
        std::function<void()> prepare;
        std::function<void()> begin;
        std::function<void()> settle = {};
        std::function<void(bool bClose)> check = {};
    };
    void ExpectAStopOrACloseCutsThePause(const PauseCut& c);
    // Runs a single exposure with the camera's debug log captured into log;
    // its final state (limitMs only ends a hang).
    EKR_EXPOSURE_STATE ExposeWithLog(std::string& log, int limitMs = 30000);
    // Has the simulated camera of the profile put a line "<sim> FPGA 0xRR :=
    // 0xVV" into the debug log as each write of FPGA register reg arrives,
    // before it is answered: the library waits for the answer, so the line
    // stands where the write falls among the library's own log lines.
    static void MarkFpgaWritesInLog(sim::CameraProfile& profile, uint8_t reg);
    // The single exposure's image, or an empty vector when none is delivered.
    std::vector<uint8_t> ReadExposure();
    // Video of the current region with the camera silent until the sixth
    // empty read in a row has reset it: the reads counted 1 to 6 before the
    // reset, never a seventh, the start's reset and one more, frames flowing
    // again without a new start and no frame counted as dropped.
    void ExpectSixthEmptyReadResets();

    // Registers of the fixture's simulated camera: 8-bit sensor registers,
    // 16 and 24 bits over consecutive ones (low byte first), FPGA registers.
    unsigned Sensor(uint16_t reg) const { return pSim->SensorReg(reg); }
    // The values written to a 16-bit camera register (0xA6), in order.
    std::vector<uint16_t> CameraRegWrites(uint16_t reg) const
    {
        std::vector<uint16_t> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg16))
            if (w.usReg == reg)
                out.push_back(w.usValue);
        return out;
    }
    // The place of the first request of a code in the request log (the log's
    // size when there is none).
    size_t FirstRequestAt(uint8_t code) const
    {
        const std::vector<sim::RequestRecord> log = pSim->Requests();
        size_t at = 0;
        while (at < log.size() && log[at].bRequest != code)
            at++;
        return at;
    }
    // The 16-bit camera register writes of the registers listed, in order, as
    // (register, value).
    std::vector<std::pair<uint16_t, uint16_t>> CameraRegWritesTo(std::initializer_list<uint16_t> regs) const
    {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg16))
            for (uint16_t r : regs)
                if (w.usReg == r)
                    out.emplace_back(w.usReg, w.usValue);
        return out;
    }
    unsigned Sensor16(uint16_t reg) const { return Sensor(reg) | (Sensor(reg + 1) << 8); }
    unsigned Sensor24(uint16_t reg) const { return Sensor16(reg) | (Sensor(reg + 2) << 16); }
    unsigned Fpga(uint8_t reg, int bytes = 1) const { return pSim->FpgaValue(reg, bytes); }

    std::unique_ptr<sim::Bus> pBus;
    sim::Camera* pSim = nullptr; // the camera OpenPlugged opened
    int iId = -1;                // its camera ID
};

#endif // EKR_TESTS_MODELFIXTURE_H
