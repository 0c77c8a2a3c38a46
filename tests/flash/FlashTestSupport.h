// Shared pieces of the firmware and flash tests: captured diagnostics and
// request-log helpers.
#ifndef EKR_TESTS_FLASH_SUPPORT_H
#define EKR_TESTS_FLASH_SUPPORT_H

#include "CameraFX3.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "Sim.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace flashtest {

// Turns diagnostics on for one test and collects what they print. The log
// file goes below a private home directory, never the user's.
class LogCapture {
public:
    LogCapture()
    {
        static const std::string home = MakeHome();
        setenv("HOME", home.c_str(), 1);
        g_bDebugPrint = true;
        testing::internal::CaptureStderr();
    }
    ~LogCapture()
    {
        testing::internal::GetCapturedStderr();
        g_bDebugPrint = false;
    }
    // Everything printed since the capture began; the capture goes on.
    const std::string& Text()
    {
        strText += testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return strText;
    }
    bool Has(const std::string& s) { return Text().find(s) != std::string::npos; }
    int Count(const std::string& s)
    {
        int n = 0;
        for (size_t p = Text().find(s); p != std::string::npos; p = Text().find(s, p + 1))
            ++n;
        return n;
    }

private:
    static std::string MakeHome()
    {
        char tmpl[] = "/tmp/ekr-flash-test-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        return dir ? dir : "/tmp";
    }
    std::string strText;
};

inline std::vector<sim::RequestRecord> Only(const std::vector<sim::RequestRecord>& log, uint8_t req, bool in)
{
    std::vector<sim::RequestRecord> out;
    for (const sim::RequestRecord& r : log)
        if (r.bRequest == req && r.IsIn() == in)
            out.push_back(r);
    return out;
}

// Opens the first device of vid/pid on the transport the way every open path
// does (configuration 1, interface 0), without reading anything from it.
inline bool OpenRaw(CCameraFX3& fx3, uint16_t vid, uint16_t pid)
{
    fx3.pUsbHandle = libusb_open_device_with_vid_pid_index(fx3.pUsbContext, vid, pid, 1);
    if (fx3.pUsbHandle == nullptr)
        return false;
    libusb_set_configuration(fx3.pUsbHandle, 1);
    libusb_claim_interface(fx3.pUsbHandle, 0);
    fx3.bDeviceOpen = true;
    return true;
}

} // namespace flashtest

#endif // EKR_TESTS_FLASH_SUPPORT_H
