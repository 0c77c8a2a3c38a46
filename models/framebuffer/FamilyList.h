// A set's families on the frame-buffer skeleton with their editions, and the
// look-up of an edition by class name in such a list. Each set keeps its own
// list (setA/SetAFamilies.h, setB/SetBFamilies.h); the simulator builds its
// simulated cameras from them and the record checks run over them.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILYLIST_H
#define EKR_FAMILYLIST_H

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
template <size_t N>
const CameraRecord* FindEditionIn(const FrameBufferFamilyEditions (&families)[N], const char* pszClass,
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

#endif // EKR_FAMILYLIST_H
