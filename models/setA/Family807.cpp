// Family 807 cameras: registration with the product-ID dispatch.
#include "setA/Family807.h"

#include "CameraFactory.h"

EKR_REGISTER_CAMERA_CLASS(CCameraS807MC_Pro)
EKR_REGISTER_CAMERA_CLASS(CCameraS807MC_Skolvar)
EKR_REGISTER_CAMERA_CLASS(CCameraS807MC)
EKR_REGISTER_CAMERA_CLASS(CCameraS807MM_Pro)
EKR_REGISTER_CAMERA_CLASS(CCameraS807MM_DDR)
