// The families of the standby set on the standby skeleton, with their
// editions, for look-ups by class name (the simulator builds its simulated
// cameras from them). A new family adds its line to kStandbyFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_SETSFAMILIES_H
#define EKR_SETSFAMILIES_H

#include <cstring>

#include "setS/Family824Data.h"

struct StandbyFamilyEditions {
    const StandbyFamily* pFamily;
    const CameraRecord* const* ppEditions;
    int iCount;
};

inline constexpr StandbyFamilyEditions kStandbyFamilies[] = {
    {&family824::kFamily, family824::kEditions, sizeof family824::kEditions / sizeof family824::kEditions[0]},
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindStandbyEdition(const char* pszClass, const StandbyFamily** ppFamily = nullptr)
{
    if (!pszClass)
        return nullptr;
    for (const StandbyFamilyEditions& f : kStandbyFamilies) {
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

#endif // EKR_SETSFAMILIES_H
