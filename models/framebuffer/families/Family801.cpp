// Family 801 cameras: the two editions over the frame-buffer skeleton with
// the 801 sensor's read-out (Sensor801Camera.h), with the family's registers,
// tables and rules in Family801Data.h.
#include "framebuffer/families/Family801Data.h"
#include "framebuffer/families/Sensor801Camera.h"

template <class TBase>
using CCamera801 = CSensor801Camera<TBase, family801::kSensor>;

EKR_FRAMEBUFFER_EDITION(CCameraS801MC, family801::kFamily, family801::kMC, CCamera801)
EKR_FRAMEBUFFER_EDITION(CCameraS801MC_Pro, family801::kFamily, family801::kMC_Pro, CCamera801)
