// The families of the USB 2.0 controller cameras on the direct-register
// layer (the 818 sensor's USB 2.0 editions), with their editions, for
// look-ups by class name (the simulator builds its simulated cameras from
// them). A new family of that layer adds its line.
//
// Header only and free of library dependencies.
#ifndef EKR_USB2DIRECTFAMILIES_H
#define EKR_USB2DIRECTFAMILIES_H

#include "common/FamilyEditions.h"
#include "direct/families/Family818Usb2Data.h"

inline constexpr FamilyEditions<DirectFamily> kUsb2DirectFamilies[] = {
    EditionsOf(family818usb2::kFamily, family818usb2::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindUsb2DirectEdition(const char* pszClass, const DirectFamily** ppFamily = nullptr)
{
    return FindEditionIn(kUsb2DirectFamilies, pszClass, ppFamily);
}

#endif // EKR_USB2DIRECTFAMILIES_H
