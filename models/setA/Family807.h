// Family 807 cameras: five editions over the frame-buffer skeleton, with the
// family's registers, modes and rules in Family807Data.h. Each edition class
// only passes its two records; the public interface creates it by product ID.
#ifndef EKR_FAMILY807_H
#define EKR_FAMILY807_H

#include "CameraCool.h"
#include "setA/Family807Data.h"
#include "setA/FrameBufferCamera.h"

extern template class CFrameBufferCamera<CCameraCool>;

class CCameraS807MC_Pro : public CFrameBufferCamera<CCameraCool> {
public:
    CCameraS807MC_Pro() : CFrameBufferCamera(family807::kFamily, family807::kMC_Pro) {}
};

class CCameraS807MC_Skolvar : public CFrameBufferCamera<CCameraCool> {
public:
    CCameraS807MC_Skolvar() : CFrameBufferCamera(family807::kFamily, family807::kMC_Skolvar) {}
};

class CCameraS807MC : public CFrameBufferCamera<CCameraBase> {
public:
    CCameraS807MC() : CFrameBufferCamera(family807::kFamily, family807::kMC) {}
};

class CCameraS807MM_Pro : public CFrameBufferCamera<CCameraCool> {
public:
    CCameraS807MM_Pro() : CFrameBufferCamera(family807::kFamily, family807::kMM_Pro) {}
};

class CCameraS807MM_DDR : public CFrameBufferCamera<CCameraBase> {
public:
    CCameraS807MM_DDR() : CFrameBufferCamera(family807::kFamily, family807::kMM_DDR) {}
};

#endif // EKR_FAMILY807_H
