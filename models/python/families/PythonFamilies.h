// The families of cameras built on the PYTHON-sensor layer, with their
// editions, for look-ups by class name (the simulator builds its simulated
// cameras from them). A new family adds its line to kPythonFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_PYTHONFAMILIES_H
#define EKR_PYTHONFAMILIES_H

#include "common/FamilyEditions.h"
#include "python/families/Family803Data.h"

using PythonFamilyEditions = FamilyEditions<PythonFamily>;

inline constexpr PythonFamilyEditions kPythonFamilies[] = {
    EditionsOf(family803::kFamily, family803::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindPythonEdition(const char* pszClass, const PythonFamily** ppFamily = nullptr)
{
    return FindEditionIn(kPythonFamilies, pszClass, ppFamily);
}

#endif // EKR_PYTHONFAMILIES_H
