// The families of frame-buffer cameras built on the skeleton, with their
// editions, for look-ups by class name (the simulator builds its simulated
// cameras from them). A new family adds its line to kFrameBufferFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_SETAFAMILIES_H
#define EKR_SETAFAMILIES_H

#include "common/FamilyList.h"
#include "setA/Family807Data.h"
#include "setA/Family809Data.h"
#include "setA/Family811Data.h"
#include "setA/Family831Data.h"
#include "setA/Family848Data.h"

using FrameBufferFamilyEditions = FamilyEditions<FrameBufferFamily>;

inline constexpr FrameBufferFamilyEditions kFrameBufferFamilies[] = {
    {&family807::kFamily, family807::kEditions, sizeof family807::kEditions / sizeof family807::kEditions[0]},
    {&family809::kFamily, family809::kEditions, sizeof family809::kEditions / sizeof family809::kEditions[0]},
    {&family831::kFamily, family831::kEditions, sizeof family831::kEditions / sizeof family831::kEditions[0]},
    {&family848::kFamily, family848::kEditions, sizeof family848::kEditions / sizeof family848::kEditions[0]},
    {&family811::kFamily, family811::kEditions, sizeof family811::kEditions / sizeof family811::kEditions[0]},
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindFrameBufferEdition(const char* pszClass,
                                                        const FrameBufferFamily** ppFamily = nullptr)
{
    return FindEditionIn(kFrameBufferFamilies, pszClass, ppFamily);
}

#endif // EKR_SETAFAMILIES_H
