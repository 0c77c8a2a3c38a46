// The fixture of the cooled-edition family tests: the frame-buffer fixture
// with the registers of the cooled editions' frame (family 812's, which
// family 849 shares for its window), a reader of the window SetStartPos
// wrote, a single exposure with its log and a capture of the camera's debug
// log.
#ifndef EKR_TESTS_COOLEDFIXTURE_H
#define EKR_TESTS_COOLEDFIXTURE_H

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "FamilyCases.h"
#include "TestUtil.h"

namespace cooledtest {

// FPGA registers.
constexpr uint8_t kFpgaCtrl = 0x00;     // bit 6 wait mode, bit 7 trigger mode
constexpr uint8_t kFpgaWidth = 0x04;
constexpr uint8_t kFpgaHeight = 0x08;
constexpr uint8_t kFpgaGain = 0x0C;     // four channel gains
constexpr uint8_t kFpgaSensorIf = 0x0B; // bit 0 the trigger signal
constexpr uint8_t kFpgaVmax = 0x10;
constexpr uint8_t kFpgaHmax = 0x13;
constexpr uint8_t kFpgaPower = 0x19;    // bit 0 low power
constexpr uint8_t kCtrlWaitAndTrigger = 0xC0;

// Sensor registers.
constexpr uint16_t kStandby = 0x3000;
constexpr uint16_t kReadout = 0x3018;   // 1 binned 2x2, 4 normal
constexpr uint16_t kHStart = 0x302C;
constexpr uint16_t kWidth = 0x302E;
constexpr uint16_t kHmax = 0x3034;
constexpr uint16_t kSSH = 0x3058;
constexpr uint16_t kVStart = 0x3074;
constexpr uint16_t kHeights[] = {0x3076, 0x3090, 0x3308};
constexpr uint16_t kVStartCopyLow = 0x308E;
constexpr uint16_t kVStartCopyHigh = 0x308F;
constexpr uint16_t kOffset2 = 0x30C6;
constexpr uint16_t kOffset1 = 0x30CE;
constexpr uint16_t kEnd = 0x30D8;
constexpr uint16_t kGainCode = 0x30E8;
constexpr uint16_t kBinning[] = {0x3199, 0x31DD, 0x3300};

class CooledTest : public FrameBufferTest {
protected:
    // The sensor window that SetStartPos wrote: start column, start row, the
    // copy of the start row (low, high byte), the offset pair, the end.
    using Window = std::array<unsigned, 7>;
    Window ReadWindow() const
    {
        return {Sensor16(kHStart), Sensor16(kVStart), Sensor(kVStartCopyLow), Sensor(kVStartCopyHigh),
                Sensor16(kOffset1), Sensor16(kOffset2), Sensor16(kEnd)};
    }

    // A successful single exposure of this length, with the simulator's
    // request log cleared before it; the camera's debug log.
    std::string Expose(long lExposure)
    {
        SetControl(EKR_EXPOSURE, lExposure);
        pSim->ClearLog();
        std::string log;
        EXPECT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS);
        EXPECT_FALSE(ReadExposure().empty());
        return log;
    }

    // Runs fn with the camera's debug log captured; returns the log.
    template <class Fn>
    std::string WithLog(Fn fn)
    {
        EKREnableDebugLog(iId, EKR_TRUE);
        testing::internal::CaptureStderr();
        fn();
        std::string log = testing::internal::GetCapturedStderr();
        EKREnableDebugLog(iId, EKR_FALSE);
        return log;
    }

    static bool Has(const std::string& log, const char* text) { return log.find(text) != std::string::npos; }

    using Writes = std::vector<sim::RegisterWrite>;

    // The first FPGA write at or after from that sets these bits of reg.
    static Writes::const_iterator FindSet(const Writes& writes, Writes::const_iterator from, uint8_t reg,
                                          unsigned bits)
    {
        return std::find_if(from, writes.end(), [&](const sim::RegisterWrite& w) {
            return w.usReg == reg && (w.usValue & bits) == bits;
        });
    }
};

inline long long MsBetween(sim::TimePoint a, sim::TimePoint b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

} // namespace cooledtest

#endif // EKR_TESTS_COOLEDFIXTURE_H
