// Shared set-up of the older-FPGA camera tests: the frame-buffer camera
// fixture (fresh home and bus, an edition opened through the public
// interface, the simulator's registers, the debug log) with readers of the
// request log.
#ifndef EKR_TESTS_OLDERFPGAFIXTURE_H
#define EKR_TESTS_OLDERFPGAFIXTURE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FrameBufferFixture.h"

class OlderFpgaTest : public FrameBufferTest {
protected:
    // The values written to one register (FPGA: sim::kReqWriteFpga, sensor:
    // sim::kReqWriteReg8) since the last ClearLog, in order.
    std::vector<unsigned> Written(uint8_t bRequest, uint16_t reg) const
    {
        std::vector<unsigned> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(bRequest))
            if (w.usReg == reg)
                out.push_back(w.usValue);
        return out;
    }

    // The register writes of both kinds since the last ClearLog, in order,
    // as "F10=3" (FPGA) and "S3001=1" (sensor).
    std::vector<std::string> WriteLog() const
    {
        std::vector<std::string> out;
        char text[32];
        for (const sim::RequestRecord& r : pSim->Requests()) {
            if (r.bRequest == sim::kReqWriteFpga)
                std::snprintf(text, sizeof text, "F%X=%X", r.wValue, r.wIndex);
            else if (r.bRequest == sim::kReqWriteReg8)
                std::snprintf(text, sizeof text, "S%X=%X", r.wValue, r.wIndex);
            else
                continue;
            out.push_back(text);
        }
        return out;
    }
};

// Index of the first entry equal to s at or after from; -1 when none.
inline int IndexOf(const std::vector<std::string>& v, const std::string& s, int from = 0)
{
    for (int i = std::max(from, 0); i < static_cast<int>(v.size()); i++)
        if (v[i] == s)
            return i;
    return -1;
}

#endif // EKR_TESTS_OLDERFPGAFIXTURE_H
