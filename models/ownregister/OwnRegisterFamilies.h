// The families of the own-register set on the camera-register skeleton, with
// their editions, for look-ups by class name (the simulator builds its
// simulated cameras from them). A new family adds its line to
// kCamRegFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_OWNREGISTERFAMILIES_H
#define EKR_OWNREGISTERFAMILIES_H

#include <cstring>

#include "ownregister/Family853Data.h"

struct CamRegFamilyEditions {
    const CamRegFamily* pFamily;
    const CameraRecord* const* ppEditions;
    int iCount;
};

inline constexpr CamRegFamilyEditions kCamRegFamilies[] = {
    {&family853::kFamily, family853::kEditions, sizeof family853::kEditions / sizeof family853::kEditions[0]},
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindCamRegEdition(const char* pszClass, const CamRegFamily** ppFamily = nullptr)
{
    if (!pszClass)
        return nullptr;
    for (const CamRegFamilyEditions& f : kCamRegFamilies) {
        for (int i = 0; i < f.iCount; i++) {
            if (std::strcmp(f.ppEditions[i]->pszClass, pszClass) == 0) {
                if (ppFamily)
                    *ppFamily = f.pFamily;
                return f.ppEditions[i];
            }
        }
    }
    return nullptr;
}

#endif // EKR_OWNREGISTERFAMILIES_H
