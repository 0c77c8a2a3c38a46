// The fixture of the own-register set's tests: the frame-buffer fixture with
// video runs whose debug log is captured, and a video through a silence long
// enough for the capture thread to reset the device.
#ifndef EKR_TESTS_OWNREGISTERFIXTURE_H
#define EKR_TESTS_OWNREGISTERFIXTURE_H

#include <chrono>
#include <string>
#include <thread>

#include "FrameBufferFixture.h"

class OwnRegisterTest : public FrameBufferTest {
protected:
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

#endif // EKR_TESTS_OWNREGISTERFIXTURE_H
