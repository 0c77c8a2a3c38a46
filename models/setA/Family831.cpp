// Family 831 cameras: the four editions over the frame-buffer skeleton, with the
// family's registers, modes and rules in Family831Data.h, and their
// registration with the product-ID dispatch.
#include "CameraFactory.h"
#include "setA/Family831Data.h"
#include "framebuffer/FrameBufferEdition.h"

class CCameraS831MC_DDR : public CFrameBufferEdition<family831::kFamily, family831::kMC_DDR> {};
class CCameraS831MM_DDR : public CFrameBufferEdition<family831::kFamily, family831::kMM_DDR> {};
class CCameraS831MC_Pro : public CFrameBufferEdition<family831::kFamily, family831::kMC_Pro> {};
class CCameraS831MM_Pro : public CFrameBufferEdition<family831::kFamily, family831::kMM_Pro> {};

EKR_REGISTER_CAMERA_CLASS(CCameraS831MC_DDR)
EKR_REGISTER_CAMERA_CLASS(CCameraS831MM_DDR)
EKR_REGISTER_CAMERA_CLASS(CCameraS831MC_Pro)
EKR_REGISTER_CAMERA_CLASS(CCameraS831MM_Pro)
