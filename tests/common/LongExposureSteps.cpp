#include "LongExposureSteps.h"

#include <chrono>
#include <cstdlib>

LongExposureSteps::LongExposureSteps(const std::vector<sim::RequestRecord>& vRequests, uint16_t usSignalReg)
{
    Phase ePhase = Before;
    for (const sim::RequestRecord& r : vRequests) {
        if (r.IsIn() || r.iResult < 0 ||
            (r.bRequest != sim::kReqWriteFpga && r.bRequest != sim::kReqWriteReg8 && r.bRequest != sim::kReqWriteReg16))
            continue;
        if (r.bRequest == sim::kReqWriteFpga && r.wValue == usSignalReg) {
            if (ePhase == Before && (r.wIndex & 1)) {
                ePhase = Held;
                iRaised = static_cast<int>(vSteps.size());
            } else if (ePhase == Held && !(r.wIndex & 1)) {
                ePhase = After;
                iFell = static_cast<int>(vSteps.size());
            }
        }
        vSteps.push_back({ePhase, r.tTime, r.bRequest, r.wValue, r.wIndex});
    }
}

long long LongExposureSteps::HeldMs() const
{
    return Raised() && Fell() ? MsAfterRise(vSteps[iFell]) : -1;
}

long long LongExposureSteps::MsAfterRise(const Step& step) const
{
    if (!Raised())
        return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(step.tTime - vSteps[iRaised].tTime).count();
}

const LongExposureSteps::Step* LongExposureSteps::Find(uint8_t bRequest, uint16_t usReg, uint16_t usSet,
                                                       uint16_t usClear, Phase eFirst, Phase eLast,
                                                       const Step* pAfter) const
{
    for (size_t i = pAfter ? static_cast<size_t>(pAfter - vSteps.data()) + 1 : 0; i < vSteps.size(); i++) {
        const Step& s = vSteps[i];
        if (s.ePhase >= eFirst && s.ePhase <= eLast && s.bRequest == bRequest && s.usReg == usReg &&
            (s.usValue & usSet) == usSet && (s.usValue & usClear) == 0)
            return &s;
    }
    return nullptr;
}

int PolledPasses(const std::string& log)
{
    const char* kLine = "Long exp poll end:";
    const size_t at = log.rfind(kLine);
    if (at == std::string::npos)
        return -1;
    return std::atoi(log.c_str() + at + std::char_traits<char>::length(kLine));
}
