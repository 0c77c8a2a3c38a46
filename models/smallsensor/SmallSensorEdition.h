// The class of one small-sensor edition: the layer over the edition's base, built from the family and
// edition records (CRecordEdition, common/EditionClass.h). One line declares
// the class, checks it against its records and the product table, and
// registers it:
//
//     EKR_SMALLSENSOR_EDITION(CCameraS838MC, family838::kFamily, family838::kMC)
#ifndef EKR_SMALLSENSOREDITION_H
#define EKR_SMALLSENSOREDITION_H

#include "common/EditionClass.h"
#include "smallsensor/SmallSensorCamera.h"

extern template class CSmallSensorCamera<CCameraCool>;

// Declares, checks and registers one edition class of the layer.
#define EKR_SMALLSENSOR_EDITION(CLASS, FAMILY, RECORD)                                                         \
    static_assert(CheckSmallSensorFamily(FAMILY));                                                             \
    class CLASS : public CRecordEdition<CSmallSensorCamera, FAMILY, RECORD> {};                                \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_SMALLSENSOREDITION_H
