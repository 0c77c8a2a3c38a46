#include "SimFrontEnd.h"

#include <algorithm>
#include <memory>

#include "SimCamReg.h"
#include "SimFrameBuffer.h"
#include "frontend/families/FrontEndFamilies.h"

namespace sim {

namespace {

constexpr uint16_t kFpgaExtIo = 0x22;
constexpr uint8_t kFpgaExposure = 0x15; // 24 bit: the exposure the FPGA counts, in lines

// The front end's start-up as the camera sees it: the EXT_IO steps before the
// table, the table (its last register written), the steps after it. A step
// out of order starts again; the first step before the table restarts the
// whole (the front end is not ready then).
struct FrontEndState {
    const FrontEndFamily* pFamily = nullptr;
    bool bNeverReady = false;
    int iStep = 0; // steps done: before (2), the table (1), after (3)
    bool bReady = false;

    void ExtIo(uint8_t value)
    {
        const FrontEndFamily& f = *pFamily;
        if (value == f.aucExtIoBefore[0]) {
            iStep = 1;
            bReady = false;
            return;
        }
        if (iStep == 1 && value == f.aucExtIoBefore[1]) {
            iStep = 2;
            return;
        }
        for (int i = 0; i < 3; i++)
            if (iStep == 3 + i && value == f.aucExtIoAfter[i]) {
                iStep++;
                bReady = iStep == 6 && !bNeverReady;
                return;
            }
        if (!bReady)
            iStep = 0;
    }
    void TableWrite(uint16_t reg)
    {
        const RegList& t = pFamily->startup;
        if (iStep == 2 && t.iCount > 0 && reg == t.pEntries[t.iCount - 1].reg)
            iStep = 3;
    }
};

std::function<bool(const Camera&, const uint8_t*, uint8_t*, ControlResult*)> FrontEndHook(
    std::shared_ptr<FrontEndState> state)
{
    return [state](const Camera& cam, const uint8_t* setup, uint8_t* data, ControlResult* result) {
        const uint8_t req = setup[1];
        const uint16_t wValue = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
        const uint16_t wIndex = static_cast<uint16_t>(setup[4] | (setup[5] << 8));
        if (req == kReqWriteFpga && wValue == kFpgaExtIo)
            state->ExtIo(static_cast<uint8_t>(wIndex));
        else if (req == kReqWriteReg8)
            state->TableWrite(wValue);
        if (req != kReqReadFpga || wValue != kFpgaStatus)
            return false; // the camera takes the request as usual
        data[0] = static_cast<uint8_t>(cam.Fpga(kFpgaStatus) | (state->bReady ? state->pFamily->ucStatusReady : 0));
        *result = {ControlResult::Ok, 1};
        return true;
    };
}

std::optional<CameraProfile> Build(const char* pszClass, const ProfileOptions& options, bool neverReady)
{
    const FrontEndFamily* family = nullptr;
    const CameraRecord* edition = FindFrontEndEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;
    CameraProfile p = RecordProfile(*edition, options);
    p.ucBoardType = kOwnRegisterBoardType;
    p.uSensorClockKHz = static_cast<unsigned>(family->iSensorClkKHz);
    const double lineUs = family->dLineUs;
    const int blank = family->iBlankLines;
    // A frame is its rows and blank lines long, or its exposure's lines
    // where they are more: no frame comes before its exposure has ended.
    p.fnFrameIntervalUs = [lineUs, blank](const Camera& cam) {
        const double frameLines = cam.FpgaValue(kFpgaHeight, 2) + blank;
        return std::max<double>(frameLines, cam.FpgaValue(kFpgaExposure, 3)) * lineUs;
    };
    auto state = std::make_shared<FrontEndState>();
    state->pFamily = family;
    state->bNeverReady = neverReady;
    p.fnVendorHook = FrontEndHook(state);
    return p;
}

} // namespace

std::optional<CameraProfile> FrontEndProfile(const char* pszClass, const ProfileOptions& options)
{
    return Build(pszClass, options, false);
}

std::optional<CameraProfile> FrontEndProfileNeverReady(const char* pszClass, const ProfileOptions& options)
{
    return Build(pszClass, options, true);
}

} // namespace sim
