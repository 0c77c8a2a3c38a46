// Family 807 cameras: five editions over the frame-buffer skeleton, with the
// family's registers, modes and rules in Family807Data.h. Each edition class
// only names its two records; the public interface creates it by product ID.
#ifndef EKR_FAMILY807_H
#define EKR_FAMILY807_H

#include "setA/Family807Data.h"
#include "framebuffer/FrameBufferEdition.h"

class CCameraS807MC_Pro : public CFrameBufferEdition<family807::kFamily, family807::kMC_Pro> {};
class CCameraS807MC_Skolvar : public CFrameBufferEdition<family807::kFamily, family807::kMC_Skolvar> {};
class CCameraS807MC : public CFrameBufferEdition<family807::kFamily, family807::kMC> {};
class CCameraS807MM_Pro : public CFrameBufferEdition<family807::kFamily, family807::kMM_Pro> {};
class CCameraS807MM_DDR : public CFrameBufferEdition<family807::kFamily, family807::kMM_DDR> {};

#endif // EKR_FAMILY807_H
