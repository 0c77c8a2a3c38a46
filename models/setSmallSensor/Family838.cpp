// Family 838 cameras: the seven editions over the small-sensor layer, with
// the family's registers, modes and rules in Family838Data.h, and their
// registration with the product-ID dispatch.
//
// Step of its own: the Mini keeps the FPGA's wait mode on for exposures
// below the long-exposure threshold too.
#include "setSmallSensor/Family838Data.h"
#include "smallsensor/SmallSensorEdition.h"

template <class TBase>
class CCamera838Mini : public CSmallSensorCamera<TBase> {
public:
    using CSmallSensorCamera<TBase>::CSmallSensorCamera;

protected:
    void AfterLongExpMode(bool longMode) override
    {
        if (!longMode)
            this->EnableFPGAWaitMode(true);
    }
};

EKR_SMALLSENSOR_EDITION(CCameraS838MM, family838::kFamily, family838::kMM)
EKR_SMALLSENSOR_EDITION(CCameraS838MC, family838::kFamily, family838::kMC)
EKR_SMALLSENSOR_EDITION(CCameraS838MM_C, family838::kFamily, family838::kMM_C)
EKR_SMALLSENSOR_EDITION(CCameraS838MC_C, family838::kFamily, family838::kMC_C)
EKR_SMALLSENSOR_EDITION(CCameraS838MM_Pro, family838::kFamily, family838::kMM_Pro)
EKR_SMALLSENSOR_EDITION(CCameraS838MC_Pro, family838::kFamily, family838::kMC_Pro)
EKR_SMALLSENSOR_EDITION(CCameraS838MM_Mini, family838::kFamily, family838::kMM_Mini, CCamera838Mini)
