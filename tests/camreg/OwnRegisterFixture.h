// The fixture of the tests of the camera-register, byte-register and
// analog-front-end families (tests/camreg, tests/bytereg, tests/frontend): the
// frame-buffer fixture with video runs whose debug log is captured, and a
// video through a silence long enough for the capture thread to reset the
// device.
#ifndef EKR_TESTS_OWNREGISTERFIXTURE_H
#define EKR_TESTS_OWNREGISTERFIXTURE_H

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bytereg/ByteRegSensor.h"

#include "FrameBufferFixture.h"

class OwnRegisterTest : public FrameBufferTest {
protected:
    // FPGA registers the tests read back.
    static constexpr uint8_t kFpgaGain = 0x0C;      // the four channel gains, 0x0C..0x0F
    static constexpr uint8_t kFpgaExposure = 0x15;  // 24 bits: the exposure counter
    static constexpr uint8_t kFpgaExtIo = 0x22;
    static constexpr uint8_t kFpgaBandwidth = 0x24; // 16 bits: the bandwidth gap

    // Plugs a simulated camera of the profile and binds it to a camera ID
    // (not opened); -1 when it gets none.
    int PlugProfile(const sim::CameraProfile& profile)
    {
        pSim = Plug(profile);
        if (!pSim)
            return -1;
        EKRGetNumOfConnectedCameras();
        iId = CameraIdOf(pSim);
        return iId;
    }
    // The values written to an FPGA register, in order.
    std::vector<uint16_t> FpgaValues(uint16_t reg) const
    {
        std::vector<uint16_t> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
            if (w.usReg == reg)
                out.push_back(w.usValue);
        return out;
    }

    // Runs video with the debug log captured until done() holds or limitMs
    // passes (only a hang guard); returns the log.
    template <class Done>
    std::string VideoWithLog(Done done, int limitMs = 60000)
    {
        EKREnableDebugLog(iId, EKR_TRUE);
        testing::internal::CaptureStderr();
        EXPECT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        std::string log = testing::internal::GetCapturedStderr();
        EKREnableDebugLog(iId, EKR_FALSE);
        return log;
    }

    struct Silence {
        std::string strLog;
        int iResetsBefore = -1; // device resets before the silence
        bool bResumed = false;  // a frame arrived after the reset
    };
    // Video until a first frame; then no frame starts until the capture
    // thread has reset the device; then frames flow again.
    Silence VideoThroughASilence()
    {
        Silence s;
        s.strLog = VideoWithLog([&] {
            if (s.iResetsBefore < 0) {
                if (ReadVideo().empty())
                    return true;
                s.iResetsBefore = pSim->Resets();
                pSim->SetSilent(true);
                return false;
            }
            if (pSim->Resets() == s.iResetsBefore)
                return false;
            pSim->SetSilent(false);
            s.bResumed = !ReadVideo().empty();
            return true;
        });
        return s;
    }

    static int Count(const std::string& log, const std::string& what)
    {
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            n++;
        return n;
    }
};

// The byte-register cameras' fixture: their sensor writes and values.
class ByteRegTest : public OwnRegisterTest {
protected:
    // The sensor writes in order, as (register, value).
    std::vector<std::pair<uint16_t, uint16_t>> Writes() const
    {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg8))
            out.emplace_back(w.usReg, w.usValue);
        return out;
    }
    // The registers of the sensor writes, in order.
    std::vector<uint16_t> WrittenRegisters() const
    {
        std::vector<uint16_t> out;
        for (const auto& w : Writes())
            out.push_back(w.first);
        return out;
    }
    // A 2-byte sensor value, most significant byte at reg.
    unsigned Pair(uint16_t reg) const { return Sensor(reg) << 8 | Sensor(reg + 1); }
    // The exposure register's lines (1/16-line layout).
    unsigned ExposureLines() const
    {
        return Sensor(SENSOR_REG_EXPOSURE) << 12 | Sensor(SENSOR_REG_EXPOSURE + 1) << 4 |
               Sensor(SENSOR_REG_EXPOSURE + 2) >> 4;
    }
    // The gain writes (0x3E08, 0x3E09, 0x3E06, 0x3E07 in that order) of
    // each case: {gain, stored gain, the four values}.
    struct GainCase {
        int iGain, iStored;
        uint16_t a[4];
    };
    template <size_t N>
    void ExpectGainWrites(const GainCase (&cases)[N])
    {
        for (const GainCase& c : cases) {
            SCOPED_TRACE(c.iGain);
            pSim->ClearLog();
            EKRSetControlValue(iId, EKR_GAIN, c.iGain, EKR_FALSE);
            EXPECT_EQ(Control(EKR_GAIN), c.iStored);
            const std::vector<std::pair<uint16_t, uint16_t>> w = Writes();
            ASSERT_EQ(w.size(), 4u);
            const uint16_t order[] = {SENSOR_REG_AGAIN_COARSE, SENSOR_REG_AGAIN_FINE, SENSOR_REG_DGAIN_COARSE,
                                      SENSOR_REG_DGAIN_FINE};
            for (size_t k = 0; k < 4; k++) {
                EXPECT_EQ(w[k].first, order[k]);
                EXPECT_EQ(w[k].second, c.a[k]) << "register " << std::hex << order[k];
            }
        }
    }
};

#endif // EKR_TESTS_OWNREGISTERFIXTURE_H
