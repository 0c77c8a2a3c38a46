// Family 848 cameras: the three editions over the frame-buffer skeleton, with the
// family's registers, modes and rules in Family848Data.h, and their
// registration with the product-ID dispatch.
#include "CameraFactory.h"
#include "setA/Family848Data.h"
#include "framebuffer/FrameBufferEdition.h"

class CCameraS848MC_Pro : public CFrameBufferEdition<family848::kFamily, family848::kMC_Pro> {};
class CCameraS848MC : public CFrameBufferEdition<family848::kFamily, family848::kMC> {};
class CCameraS848MM : public CFrameBufferEdition<family848::kFamily, family848::kMM> {};

EKR_REGISTER_CAMERA_CLASS(CCameraS848MC_Pro)
EKR_REGISTER_CAMERA_CLASS(CCameraS848MC)
EKR_REGISTER_CAMERA_CLASS(CCameraS848MM)
