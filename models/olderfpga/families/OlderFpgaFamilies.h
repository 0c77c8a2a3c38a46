// The families of cameras built on the older-FPGA layer, with their
// editions, for look-ups by class name (the simulator builds its simulated
// cameras from them). A new family adds its line to kOlderFpgaFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_OLDERFPGAFAMILIES_H
#define EKR_OLDERFPGAFAMILIES_H

#include "common/FamilyEditions.h"
#include "olderfpga/families/Family813Data.h"
#include "olderfpga/families/Family850Data.h"
#include "olderfpga/families/Family851Data.h"
#include "olderfpga/families/Family829Data.h"
#include "olderfpga/families/Family835Data.h"

using OlderFpgaFamilyEditions = FamilyEditions<OlderFpgaFamily>;

inline constexpr OlderFpgaFamilyEditions kOlderFpgaFamilies[] = {
    EditionsOf(family813::kFamily, family813::kEditions),
    EditionsOf(family850::kFamily, family850::kEditions),
    EditionsOf(family851::kFamily, family851::kEditions),
    EditionsOf(family829::kFamily, family829::kEditions),
    EditionsOf(family835::kFamily, family835::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindOlderFpgaEdition(const char* pszClass, const OlderFpgaFamily** ppFamily = nullptr)
{
    return FindEditionIn(kOlderFpgaFamilies, pszClass, ppFamily);
}

#endif // EKR_OLDERFPGAFAMILIES_H
