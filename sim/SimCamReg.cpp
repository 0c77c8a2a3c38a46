/*
 * Builds the profile of a simulated camera from the edition and family records found for a class
 * name, laying the edition's cooler, frame buffer, sensor clock and stream gate over the generic
 * profile from ProfileFor. A DDR fault can then be added to that finished profile, which needs its
 * DDR flag already set. Gate and hook are closures that run later, with the camera as argument,
 * and they carry copied values instead of references to the records.
 */
#include "SimCamReg.h"

#include <memory>

#include "SimFrameBuffer.h"
#include "camreg/families/CamRegFamilies.h"

namespace sim {

namespace {

constexpr uint8_t kDdrReinit = 0x80;

CoolerDrive CoolerOf(RecordCoolerDrive drive)
{
    switch (drive) {
    case RecordCoolerDrive::VendorRequest:
        return CoolerDrive::Dac;
    case RecordCoolerDrive::FpgaRegister:
        return CoolerDrive::Fpga;
    case RecordCoolerDrive::None:
        break;
    }
    return CoolerDrive::None;
}

// Answers the FPGA status with the DDR not ready until the buffer register
// has been told to re-initialise the DDR iReinits times (never when negative).
std::function<bool(const Camera&, const uint8_t*, uint8_t*, ControlResult*)> DdrReadyAfter(int iReinits)
{
    // Copying a std::function copies its captures, so the count sits behind a shared pointer:
    // copies of the hook go on counting together.
    auto seen = std::make_shared<int>(0);
    return [seen, iReinits](const Camera& cam, const uint8_t* setup, uint8_t* data, ControlResult* result) {
        const uint8_t req = setup[1];
        const uint16_t wValue = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
        const uint16_t wIndex = static_cast<uint16_t>(setup[4] | (setup[5] << 8));
        const bool ready = iReinits >= 0 && *seen >= iReinits;
        if (req == kReqWriteFpga && wValue == kFpgaBuffer && wIndex == kDdrReinit) {
            ++*seen;
            return false; // the camera takes the write as usual
        }
        if (req != kReqReadFpga || wValue != kFpgaStatus || ready)
            return false;
        // The hook answers the whole status byte, so it rebuilds the frame-held bit too and leaves
        // just the ready bit out. With iReinits 2, status reads come here until the second 0x80
        // write.
        const bool held = cam.FrameHeld() && !(cam.Fpga(kFpgaFormat) & kFormatDdrBypass);
        data[0] = static_cast<uint8_t>((held ? kStatusFrameHeld : 0) & ~kStatusDdrReady);
        *result = {ControlResult::Ok, 1};
        return true;
    };
}

} // namespace

std::optional<CameraProfile> OwnRegisterProfile(const char* pszClass, const ProfileOptions& options)
{
    const CamRegFamily* family = nullptr;
    const CameraRecord* edition = FindCamRegEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;

    CameraProfile p = ProfileFor(pszClass);
    p.strName = edition->pszName;
    p.bUsb3Host = options.bUsb3Host;
    p.ucBoardType = kOwnRegisterBoardType;
    p.bDdr = edition->bFrameBuffer;
    p.eThermometer = Thermometer::TMP100;
    p.eCooler = CoolerOf(edition->eCoolerDrive);
    p.eFrameFormat = FrameFormat::Fpga;
    p.dFrameIntervalUs = 0; // from the VMAX and line length that the class programs
    p.uSensorClockKHz = static_cast<unsigned>(family->aiClockKHz[ClockGroupOf(*edition)]);
    // Copied out so that the gate captures two plain numbers.
    const uint16_t usModeReg = family->usModeReg;
    const uint16_t usRunning = family->usModeRunning;
    p.fnStreamGate = [usModeReg, usRunning](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) && cam.CameraReg(usModeReg) == usRunning;
    };
    return p;
}

void DdrReadyAfterReinits(CameraProfile& profile, int iReinits)
{
    if (profile.bDdr && iReinits != 0)
        profile.fnVendorHook = DdrReadyAfter(iReinits);
}

} // namespace sim
