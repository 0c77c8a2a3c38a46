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

};

#endif // EKR_TESTS_OLDERFPGAFIXTURE_H
