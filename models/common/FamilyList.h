// A skeleton's list of families with their editions, and the look-up of an
// edition by class name (the simulator builds its simulated cameras from it).
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILYLIST_H
#define EKR_FAMILYLIST_H

#include <cstddef>
#include <cstring>

#include "common/CameraRecord.h"

template <class Family>
struct FamilyEditions {
    const Family* pFamily;
    const CameraRecord* const* ppEditions;
    int iCount;
};

// The list entry of a family and its array of editions.
template <class Family, size_t N>
constexpr FamilyEditions<Family> FamilyEntry(const Family& family, const CameraRecord* const (&editions)[N])
{
    return {&family, editions, static_cast<int>(N)};
}

// The edition of a class name, null when no family of the list has it;
// *ppFamily receives its family when given.
template <class Family, size_t N>
const CameraRecord* FindEditionIn(const FamilyEditions<Family> (&families)[N], const char* pszClass,
                                  const Family** ppFamily = nullptr)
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

// Calls f(record) for every edition of every family of the list.
template <class Family, size_t N, class F>
void ForEachEditionIn(const FamilyEditions<Family> (&families)[N], F f)
{
    for (const FamilyEditions<Family>& family : families)
        for (int i = 0; i < family.iCount; i++)
            f(*family.ppEditions[i]);
}

#endif // EKR_FAMILYLIST_H
