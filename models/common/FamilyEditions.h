// The families of a set with their editions, for look-ups by class name (the
// simulator builds its simulated cameras from them), whatever the skeleton's
// family record.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILYEDITIONS_H
#define EKR_FAMILYEDITIONS_H

#include <cstddef>
#include <cstring>

#include "common/CameraRecord.h"

template <class Family>
struct FamilyEditions {
    const Family* pFamily;
    const CameraRecord* const* ppEditions;
    int iCount;
};

// The entry of a family and its list of editions.
template <class Family, size_t N>
constexpr FamilyEditions<Family> EditionsOf(const Family& family, const CameraRecord* const (&editions)[N])
{
    return {&family, editions, static_cast<int>(N)};
}

// The edition of a class name among the families, null when none has it;
// *ppFamily receives its family when given.
template <class Family, size_t N>
const CameraRecord* FindEditionIn(const FamilyEditions<Family> (&families)[N], const char* pszClass,
                                  const Family** ppFamily)
{
    if (!pszClass)
        return nullptr;
    for (const FamilyEditions<Family>& f : families) {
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

#endif // EKR_FAMILYEDITIONS_H
