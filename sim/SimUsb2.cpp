/*
 * Looks up a class's edition and family records and adds a firmware version and an FX2 controller
 * to their direct-register profile.
 */
#include "SimUsb2.h"

#include "SimDirect.h"
#include "SimFirmware.h"
#include "direct/families/Usb2DirectFamilies.h"

namespace sim {

std::optional<CameraProfile> Usb2DirectProfile(const char* pszClass, const ProfileOptions& options)
{
    const DirectFamily* family = nullptr;
    const CameraRecord* edition = FindUsb2DirectEdition(pszClass, &family);
    // Both records are dereferenced below, so both must be found.
    if (!edition || !family)
        return std::nullopt;
    CameraProfile p = DirectProfileOf(*edition, *family, options);
    p.ucFirmwareVersion = kUsb2CurrentFirmware;
    AddExtension<FX2Controller>(p, FX2Controller::Options{});
    return p;
}

} // namespace sim
