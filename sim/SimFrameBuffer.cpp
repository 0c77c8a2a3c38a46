/*
 * Turns a camera's edition record into the profile that the simulator plugs. RecordProfile takes
 * the class's base profile and overwrites what the record states, with two mappers translating its
 * thermometer and frame layout. FrameBufferProfile looks the class up, calls RecordProfile and
 * then adds the board type and sensor clock, which come from the family.
 */
#include "SimFrameBuffer.h"

#include "framebuffer/families/FrameBufferFamilies.h"

namespace sim {

namespace {

Thermometer ThermometerOf(RecordThermometer t)
{
    switch (t) {
    case RecordThermometer::ADC081:
        return Thermometer::ADC081;
    case RecordThermometer::AD7142:
        return Thermometer::AD7142;
    case RecordThermometer::TMP451:
        return Thermometer::TMP451;
    case RecordThermometer::SensorInside:
        return Thermometer::None;
    // TMP100 shares the final return, so a value outside the enumeration maps to TMP100 too.
    case RecordThermometer::TMP100:
        break;
    }
    return Thermometer::TMP100;
}

FrameFormat FrameFormatOf(RecordFrameLayout layout)
{
    switch (layout) {
    case RecordFrameLayout::DirectMarks:
        return FrameFormat::Direct;
    case RecordFrameLayout::Usb2Head:
        return FrameFormat::Usb2Head;
    case RecordFrameLayout::Unmarked:
        return FrameFormat::Unmarked;
    case RecordFrameLayout::FpgaMarks:
        break;
    }
    return FrameFormat::Fpga;
}

} // namespace

CameraProfile RecordProfile(const CameraRecord& edition, const ProfileOptions& options)
{
    // Must come first: the assignments below override this base, and fields they leave alone keep
    // its values.
    CameraProfile p = ProfileFor(edition.pszClass);
    p.strName = edition.pszName;
    p.eController = edition.eController == RecordController::FX2 ? Controller::FX2 : Controller::FX3;
    p.bUsb3Host = options.bUsb3Host;
    p.bDdr = edition.bFrameBuffer;
    p.eThermometer = ThermometerOf(edition.eThermometer);
    p.eCooler = edition.eCoolerDrive == RecordCoolerDrive::VendorRequest ? CoolerDrive::Dac
                : edition.eCoolerDrive == RecordCoolerDrive::FpgaRegister ? CoolerDrive::Fpga
                                                                          : CoolerDrive::None;
    p.eFrameFormat = FrameFormatOf(edition.eFrameLayout);
    p.dFrameIntervalUs = 0; // from the VMAX and line length that the class programs
    return p;
}

std::optional<CameraProfile> FrameBufferProfile(const char* pszClass, const ProfileOptions& options)
{
    const FrameBufferFamily* family = nullptr;
    const CameraRecord* edition = FindFrameBufferEdition(pszClass, &family);
    // An unknown class ends here, before the record or the family is dereferenced.
    if (!edition || !family)
        return std::nullopt;

    CameraProfile p = RecordProfile(*edition, options);
    // Set after RecordProfile, which returns a whole profile and is given no family.
    p.ucBoardType = family->bTriggerReadout ? kTriggerBoardType : kPlainBoardType;
    p.uSensorClockKHz = static_cast<unsigned>(family->iSensorClkKHz);
    return p;
}

} // namespace sim
