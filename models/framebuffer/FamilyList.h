// A set's families on the frame-buffer skeleton with their editions. Each
// set keeps its own list (setA/SetAFamilies.h, setB/SetBFamilies.h); the
// look-up, the walk and the join are the shared ones of common/FamilyList.h.
//
// Header only and free of library dependencies.
#ifndef EKR_FAMILYLIST_H
#define EKR_FAMILYLIST_H

#include "common/FamilyList.h"
#include "framebuffer/FrameBufferFamily.h"

using FrameBufferFamilyEditions = FamilyEditionsOf<FrameBufferFamily>;

// One entry of a set's list: the family and its kEditions array.
template <size_t N>
constexpr FrameBufferFamilyEditions FamilyEditions(const FrameBufferFamily& family,
                                                   const CameraRecord* const (&editions)[N])
{
    return FamilyEntry(family, editions);
}

#endif // EKR_FAMILYLIST_H
