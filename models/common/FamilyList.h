// A skeleton's list of families with their editions, written once for every
// skeleton: the entry of a family, the look-up of an edition by class name,
// a walk over every edition and the join of several sets' lists. Each
// skeleton names its entry type (FrameBufferFamilyEditions,
// SmallSensorFamilyEditions); the simulator builds its simulated cameras from
// the lists and the record checks run over them.
//
// Header only and free of library dependencies.
#ifndef EKR_COMMON_FAMILYLIST_H
#define EKR_COMMON_FAMILYLIST_H

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "common/CameraRecord.h"

// One family of a list and its editions.
template <class Family>
struct FamilyEditionsOf {
    const Family* pFamily;
    const CameraRecord* const* ppEditions;
    int iCount;
};

// The entry of a family and its kEditions array.
template <class Family, size_t N>
constexpr FamilyEditionsOf<Family> FamilyEntry(const Family& family, const CameraRecord* const (&editions)[N])
{
    return {&family, editions, static_cast<int>(N)};
}

// The edition of a class name in a list, null when no family there has it;
// *ppFamily receives its family when given.
template <class Families>
const CameraRecord* FindEditionIn(const Families& families, const char* pszClass,
                                  decltype(std::data(families)[0].pFamily)* ppFamily = nullptr)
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

// Calls f(record) for every edition of every family of the list.
template <class Families, class F>
void ForEachEditionIn(const Families& families, F f)
{
    for (const auto& family : families)
        for (int i = 0; i < family.iCount; i++)
            f(*family.ppEditions[i]);
}

// The lists of two sets as one list, in order.
template <class Entry, size_t N, size_t M>
constexpr std::array<Entry, N + M> JoinFamilyLists(const Entry (&a)[N], const Entry (&b)[M])
{
    std::array<Entry, N + M> all{};
    for (size_t i = 0; i < N; i++)
        all[i] = a[i];
    for (size_t i = 0; i < M; i++)
        all[N + i] = b[i];
    return all;
}

#endif // EKR_COMMON_FAMILYLIST_H
