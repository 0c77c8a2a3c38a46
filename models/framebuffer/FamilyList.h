// A set's families on the frame-buffer skeleton with their editions, and the
// look-up of an edition by class name in such a list. Each set keeps its own
// list (setA/SetAFamilies.h, setB/SetBFamilies.h); the simulator builds its
// simulated cameras from them and the record checks run over them.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILYLIST_H
#define EKR_FAMILYLIST_H

#include <array>
#include <cstddef>
#include <cstring>

#include "framebuffer/FrameBufferFamily.h"

struct FrameBufferFamilyEditions {
    const FrameBufferFamily* pFamily;
    const CameraRecord* const* ppEditions;
    int iCount;
};

// One entry of a set's list: the family and its kEditions array.
template <size_t N>
constexpr FrameBufferFamilyEditions FamilyEditions(const FrameBufferFamily& family,
                                                   const CameraRecord* const (&editions)[N])
{
    return {&family, editions, static_cast<int>(N)};
}

// The edition of a class name in a set's list, null when no family there has
// it; *ppFamily receives its family when given.
template <class Families>
const CameraRecord* FindEditionIn(const Families& families, const char* pszClass,
                                  const FrameBufferFamily** ppFamily = nullptr)
{
    if (!pszClass)
        return nullptr;
    for (const FrameBufferFamilyEditions& f : families) {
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

// The lists of several sets as one list, in order.
template <size_t... Ns>
constexpr std::array<FrameBufferFamilyEditions, (Ns + ...)> JoinFamilyLists(
    const FrameBufferFamilyEditions (&... lists)[Ns])
{
    std::array<FrameBufferFamilyEditions, (Ns + ...)> all{};
    size_t n = 0;
    ((void)[&] {
         for (const FrameBufferFamilyEditions& f : lists)
             all[n++] = f;
     }(),
     ...);
    return all;
}

#endif // EKR_FAMILYLIST_H
