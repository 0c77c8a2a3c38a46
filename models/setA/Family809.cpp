// Family 809 cameras: the four editions over the frame-buffer skeleton, with the
// family's registers, modes and rules in Family809Data.h, and their
// registration with the product-ID dispatch.
#include "CameraFactory.h"
#include "setA/Family809Data.h"
#include "framebuffer/FrameBufferEdition.h"

class CCameraS809MC_Pro : public CFrameBufferEdition<family809::kFamily, family809::kMC_Pro> {};
class CCameraS809MM_Pro : public CFrameBufferEdition<family809::kFamily, family809::kMM_Pro> {};
class CCameraS809MC : public CFrameBufferEdition<family809::kFamily, family809::kMC> {};
class CCameraS809MM_DDR : public CFrameBufferEdition<family809::kFamily, family809::kMM_DDR> {};

EKR_REGISTER_CAMERA_CLASS(CCameraS809MC_Pro)
EKR_REGISTER_CAMERA_CLASS(CCameraS809MM_Pro)
EKR_REGISTER_CAMERA_CLASS(CCameraS809MC)
EKR_REGISTER_CAMERA_CLASS(CCameraS809MM_DDR)
