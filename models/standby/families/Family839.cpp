// The classes of families 839 and 841: the standby skeleton with the window
// of their family template and the families' records.
#include "standby/families/Family839Data.h"
#include "standby/families/Family841Data.h"
#include "standby/families/VeryLargeCamera.h"
#include "standby/StandbyEdition.h"
#include "standby/StandbyLaws.h"

template <class TBase>
using CCamera839 = CVeryLargeCamera<TBase, family839::kWindow>;
template <class TBase>
using CCamera841 = CVeryLargeCamera<TBase, family841::kWindow>;

EKR_STANDBY_EDITION(CCameraS839MM_Pro, family839::kFamily, family839::kMM_Pro, CCamera839)
EKR_STANDBY_EDITION(CCameraS841MM_Pro, family841::kFamily, family841::kMM_Pro, CCamera841)
