// The families of a set with their editions, for look-ups by class name (the
// simulator builds its simulated cameras from them, the record checks run over
// them), whatever the skeleton's family record.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILYEDITIONS_H
#define EKR_FAMILYEDITIONS_H

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>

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

// The family record type of a list of families.
template <class Families>
using FamilyOfList = std::remove_cv_t<std::remove_pointer_t<decltype(std::begin(std::declval<const Families&>())->pFamily)>>;

// The edition of a class name among the families (an array or std::array of
// FamilyEditions), null when none has it; *ppFamily receives its family when
// given.
template <class Families>
const CameraRecord* FindEditionIn(const Families& families, const char* pszClass,
                                  const FamilyOfList<Families>** ppFamily = nullptr)
{
    if (!pszClass)
        return nullptr;
    for (const auto& f : families) {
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

// Calls f(record) for every edition record of the families.
template <class Families, class F>
void ForEachEditionIn(const Families& families, F& f)
{
    for (const auto& family : families)
        for (int i = 0; i < family.iCount; i++)
            f(*family.ppEditions[i]);
}

// The lists of several sets on one skeleton as one list, in order.
template <class Family, size_t... Ns>
constexpr std::array<FamilyEditions<Family>, (Ns + ...)> JoinFamilyLists(const FamilyEditions<Family> (&... lists)[Ns])
{
    std::array<FamilyEditions<Family>, (Ns + ...)> all{};
    size_t n = 0;
    (
        [&] {
            for (const FamilyEditions<Family>& f : lists)
                all[n++] = f;
        }(),
        ...);
    return all;
}

#endif // EKR_FAMILYEDITIONS_H
