// Family 826 cameras: the two editions over the frame-buffer skeleton with
// the 801 sensor's read-outs (Sensor801Camera.h), with the family's
// registers, tables and rules in Family826Data.h.
#include "framebuffer/families/Family826Data.h"
#include "framebuffer/families/Sensor801Camera.h"

template <class TBase>
using CCamera826 = CSensor801Camera<TBase, family826::kSensor>;

EKR_FRAMEBUFFER_EDITION(CCameraS826MM, family826::kFamily, family826::kMM, CCamera826)
EKR_FRAMEBUFFER_EDITION(CCameraS826MM_Pro, family826::kFamily, family826::kMM_Pro, CCamera826)
