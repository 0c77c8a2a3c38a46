// Shared set-up of the older-FPGA camera tests: the frame-buffer camera
// fixture (fresh home and bus, an edition opened through the public
// interface, the simulator's registers, the debug log, the write log) with
// a reader of one register's writes.
#ifndef EKR_TESTS_OLDERFPGAFIXTURE_H
#define EKR_TESTS_OLDERFPGAFIXTURE_H

#include <initializer_list>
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

    // Whether the debug log holds these lines, each after the one before.
    static bool InOrder(const std::string& log, std::initializer_list<const char*> lines)
    {
        size_t at = 0;
        for (const char* line : lines) {
            at = log.find(line, at);
            if (at == std::string::npos)
                return false;
            at += std::string(line).size();
        }
        return true;
    }
};

#endif // EKR_TESTS_OLDERFPGAFIXTURE_H
