// The fixture of the standby skeleton's family tests: a camera of a class on
// a chosen board (with or without a GPS unit), the skeleton object behind it,
// the simulator's log of one register, the camera's debug log while a step
// runs, and the sensor's standby state.
#ifndef EKR_TESTS_STANDBYFIXTURE_H
#define EKR_TESTS_STANDBYFIXTURE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CameraCool.h"
#include "FrameBufferFixture.h"
#include "SimStandby.h"
#include "standby/StandbyCamera.h"

namespace standbytest {

constexpr uint8_t kReqWriteReg8 = 0xB6;
constexpr uint8_t kReqWriteFpga = 0xBD;
constexpr uint8_t kFpgaCtrl = 0x00;     // bit 4 stop
constexpr uint8_t kFpgaStop = 0x10;     // the stop bit of kFpgaCtrl
constexpr uint8_t kFpgaVmax = 0x10;     // 24 bit
constexpr uint8_t kFpgaHmax = 0x13;     // 16 bit
constexpr uint8_t kFpgaSensorIf = 0x0B; // bit 0 trigger signal, bit 4 XHS stop
constexpr uint8_t kFpgaPower = 0x19;    // bit 0 low power
constexpr uint8_t kFpgaSyncOut = 0x29;
constexpr uint8_t kFpgaHblk = 0x02;     // 16 bit: columns the FPGA drops at the left

inline long long MsBetween(const sim::RegisterWrite& a, const sim::RegisterWrite& b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b.tTime - a.tTime).count();
}

inline size_t Count(const std::string& log, const std::string& what)
{
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        n++;
    return n;
}

class StandbyTest : public FrameBufferTest {
protected:
    // Opens a camera of the class on a board type (the class's simulated
    // board when 0), with or without a GPS unit, and with the FPGA's fan
    // register at fanAdjust (the simulator's value when negative).
    int OpenStandby(const char* pszClass, uint8_t board = 0, bool gps = false, int fanAdjust = -1)
    {
        std::optional<sim::CameraProfile> p =
            board != 0 ? sim::StandbyProfileOnBoard(pszClass, board) : sim::StandbyProfile(pszClass);
        EXPECT_TRUE(p.has_value()) << pszClass;
        if (!p)
            return -1;
        if (gps)
            p->mFpgaInit[0x46] = sim::kStandbyGpsUnit;
        if (fanAdjust >= 0)
            p->mFpgaInit[0xFE] = static_cast<uint8_t>(fanAdjust);
        return OpenPlugged(Plug(*p));
    }

    CStandbyCamera<CCameraCool>* Camera() const
    {
        auto* p = dynamic_cast<CStandbyCamera<CCameraCool>*>(Object());
        EXPECT_NE(p, nullptr);
        return p;
    }

    std::vector<sim::RegisterWrite> Writes(uint8_t request, uint16_t reg) const
    {
        std::vector<sim::RegisterWrite> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(request))
            if (w.usReg == reg)
                out.push_back(w);
        return out;
    }

    // The register writes of both kinds since the last ClearLog, in order,
    // as "F10=3" (FPGA) and "S19E=1" (sensor), in hex.
    std::vector<std::string> WriteLog() const
    {
        std::vector<std::string> out;
        char text[32];
        for (const sim::RequestRecord& r : pSim->Requests()) {
            if (r.IsIn() || (r.bRequest != kReqWriteFpga && r.bRequest != kReqWriteReg8))
                continue;
            std::snprintf(text, sizeof text, "%c%X=%X", r.bRequest == kReqWriteFpga ? 'F' : 'S', r.wValue, r.wIndex);
            out.push_back(text);
        }
        return out;
    }

    // Index of the first entry that starts with prefix at or after from; -1 when none.
    static int IndexOf(const std::vector<std::string>& log, const std::string& prefix, int from = 0)
    {
        for (int i = std::max(from, 0); i < static_cast<int>(log.size()); i++)
            if (log[static_cast<size_t>(i)].compare(0, prefix.size(), prefix) == 0)
                return i;
        return -1;
    }

    // What a lost frame reads from the camera: a video frame that comes
    // short, then a long exposure whose frame and every re-send of it come
    // short. After the first, the firmware and FPGA versions are read or
    // not; once the second's three re-sends are used up, the controller's
    // GPIF status is read or not.
    void ExpectShortFrameReads(bool versions, bool gpif)
    {
        SetFormat(64, 32, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 2000);
        pSim->ClearLog();
        pSim->InjectFrameFault({sim::FrameFault::Short, 100});
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_FALSE(ReadVideo().empty()) << "the next frame";
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        size_t versionReads = pSim->Requests(sim::kReqGetFwVersion).size();
        for (const sim::RequestRecord& r : pSim->Requests(sim::kReqReadFpga))
            versionReads += r.wValue >= 0x1D && r.wValue <= 0x21 ? 1 : 0; // model and version
        EXPECT_EQ(versionReads > 0, versions) << versionReads;

        SetControl(EKR_EXPOSURE, 1000000);
        pSim->ClearLog();
        pSim->InjectFrameFault({sim::FrameFault::Short, 100, true});
        std::string log;
        ExposeWithLog(log); // lost, or taken again after the re-sends
        EXPECT_EQ(Count(log, "Reload long exp data."), 3u) << log;
        EXPECT_EQ(Count(log, "USB cable has an exception, reload failed!"), 1u) << log;
        EXPECT_EQ(pSim->Requests(sim::kReqGetGpifStatus).size(), gpif ? 1u : 0u);
    }

    // The values written to a sensor register, in order.
    std::vector<unsigned> SensorValues(uint16_t reg) const
    {
        std::vector<unsigned> out;
        for (const sim::RegisterWrite& w : Writes(kReqWriteReg8, reg))
            out.push_back(w.usValue);
        return out;
    }

    // The camera's debug log while f runs.
    template <class F>
    std::string LogOf(F f)
    {
        EKREnableDebugLog(iId, EKR_TRUE);
        testing::internal::CaptureStderr();
        f();
        std::string log = testing::internal::GetCapturedStderr();
        EKREnableDebugLog(iId, EKR_FALSE);
        return log;
    }

    // The sensor sleeps: standby bit set, streaming register at its stopped value.
    void ExpectStandby(uint16_t streamReg) const
    {
        EXPECT_EQ(Sensor(0x000) & 1, 1u);
        EXPECT_EQ(Sensor(streamReg), 5u);
    }

    // The open camera's name, short name, size, ADC bits and colour, and its
    // reference gains and offsets (low offset, unity offset, high gain, high offset).
    void ExpectEdition(const char* pszName, const char* pszShortName, int width, int height, int adcBits,
                       bool colour, const std::vector<int>& gainOffsets)
    {
        _EKR_CAMERA_INFO info;
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_STREQ(info.szName, pszName);
        EXPECT_STREQ(Object()->pszShortName, pszShortName);
        EXPECT_EQ((std::vector<int>{info.iMaxWidth, info.iMaxHeight}), (std::vector<int>{width, height}));
        EXPECT_EQ(info.iADCBits, adcBits);
        EXPECT_EQ(info.bColor, colour ? EKR_TRUE : EKR_FALSE);
        int offsetLow = -1, offsetUnity = -1, highGain = -1, offsetHigh = -1;
        ASSERT_EQ(EKRGetGainOffset(iId, &offsetLow, &offsetUnity, &highGain, &offsetHigh), EKR_OK);
        EXPECT_EQ((std::vector<int>{offsetLow, offsetUnity, highGain, offsetHigh}), gainOffsets);
    }

    // Video in the soft-edge trigger mode on a small region: nothing comes
    // before a trigger.
    void StartSoftTriggerVideo(const ImageGeometry& g)
    {
        SetFormat(g.iWidth, g.iHeight, g.iBin, g.eType);
        pSim->ClearLog();
        ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(ReadVideo(300).empty());
    }

    // One soft trigger and the frame it gives.
    void SoftTriggerFrame(const ImageGeometry& g)
    {
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
        const std::vector<uint8_t> image = ReadVideo();
        ASSERT_FALSE(image.empty());
        EXPECT_TRUE(IsFrame(image, g));
    }

    // A video image and then a single exposure of a small region, both
    // checked against the simulator's pattern; log receives the single
    // exposure's debug log.
    void VideoThenExposure(bool colour, std::string& log)
    {
        const ImageGeometry geometry = {512, 256, 1, 1, EKR_IMG_RAW8, colour};
        SetFormat(geometry.iWidth, geometry.iHeight, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 2000);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const std::vector<uint8_t> video = ReadVideo();
        ASSERT_FALSE(video.empty());
        EXPECT_TRUE(IsFrame(video, geometry));
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
        const std::vector<uint8_t> snap = ReadExposure();
        ASSERT_FALSE(snap.empty());
        EXPECT_TRUE(IsFrame(snap, geometry));
    }

    // The FPGA's starts (its stop bit cleared after being set) before the time.
    size_t FpgaStartsBefore(const sim::RegisterWrite& until) const
    {
        size_t n = 0;
        bool stopped = false;
        for (const sim::RegisterWrite& w : Writes(kReqWriteFpga, kFpgaCtrl)) {
            if (w.tTime > until.tTime)
                break;
            if (stopped && !(w.usValue & kFpgaStop))
                n++;
            stopped = (w.usValue & kFpgaStop) != 0;
        }
        return n;
    }

    // The first write of the trigger signal on, and the first off after it.
    std::pair<const sim::RegisterWrite*, const sim::RegisterWrite*> TriggerSignal(
        const std::vector<sim::RegisterWrite>& signal) const
    {
        const sim::RegisterWrite* on = nullptr;
        const sim::RegisterWrite* off = nullptr;
        for (const sim::RegisterWrite& w : signal) {
            if (!on && (w.usValue & 1))
                on = &w;
            if (on && !off && !(w.usValue & 1))
                off = &w;
        }
        return {on, off};
    }
};

} // namespace standbytest

#endif // EKR_TESTS_STANDBYFIXTURE_H
