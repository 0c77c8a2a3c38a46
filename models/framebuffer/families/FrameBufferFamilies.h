// Every family on the frame-buffer skeleton, of every group (the standard,
// DDR and cooled editions), with its editions: the simulator's frame-buffer
// profiles, the record checks and the family tests take their families from
// here. A new group on the skeleton joins its list below.
//
// Header only and free of library dependencies.
#ifndef EKR_FRAMEBUFFERFAMILIES_H
#define EKR_FRAMEBUFFERFAMILIES_H

#include "common/FamilyEditions.h"
#include "framebuffer/families/StandardFamilies.h"
#include "framebuffer/families/DdrFamilies.h"
#include "framebuffer/families/CooledFamilies.h"

using FrameBufferFamilyEditions = FamilyEditions<FrameBufferFamily>;

inline constexpr auto kFrameBufferFamilies = JoinFamilyLists(standard::kFamilies, ddr::kFamilies, cooled::kFamilies);

// The edition of a class name, null when no frame-buffer family has it;
// *ppFamily receives its family when given.
inline const CameraRecord* FindFrameBufferEdition(const char* pszClass, const FrameBufferFamily** ppFamily = nullptr)
{
    return FindEditionIn(kFrameBufferFamilies, pszClass, ppFamily);
}

#endif // EKR_FRAMEBUFFERFAMILIES_H
