// Applying an edition record to a camera object: the one place where the
// record's fields become the members the core reads (names, product ID,
// geometry, limits and defaults, reference gains, capabilities, board).
#ifndef EKR_APPLYRECORD_H
#define EKR_APPLYRECORD_H

#include "common/CameraRecord.h"

class CCameraBase;

// Sets every member the record describes; members of the current state start
// at the record's defaults (gain, exposure, gamma, offset, white balance,
// bandwidth, line length, full-frame region). Skeleton-specific members are
// the skeleton's to set.
void ApplyCameraRecord(CCameraBase& camera, const CameraRecord& record);
// The same for a record whose class is not in the product table (a test's
// camera class): the product ID is given.
void ApplyCameraRecord(CCameraBase& camera, const CameraRecord& record, int productId);

// The end of an edition's camera object: logs it under "~" and the class
// name, then closes the camera with the base's CloseCamera (the cooled
// layer's stops the cooler first). Called by the skeletons' destructors.
void CloseEditionCamera(CCameraBase& camera, const char* pszClass);

#endif // EKR_APPLYRECORD_H
