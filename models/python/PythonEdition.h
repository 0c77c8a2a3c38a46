// The class of one PYTHON-sensor edition: CPythonFamilyCamera built from the
// family and edition records. One line declares the class, checks it against
// its record and the product table, and registers it:
//
//     EKR_PYTHON_EDITION(CCameraS803MC, family803::kFamily, family803::kMC)
#ifndef EKR_PYTHONEDITION_H
#define EKR_PYTHONEDITION_H

#include "common/EditionClass.h"
#include "python/PythonFamilyCamera.h"

template <const PythonFamily& F, const CameraRecord& E>
class CPythonEdition : public CPythonFamilyCamera {
    static_assert(CheckPythonFamily(F));
    static_assert(CheckCameraRecord(E));
    static_assert(!E.bCooled, "the PYTHON-sensor layer has no cooled base");

public:
    CPythonEdition() : CPythonFamilyCamera(F, E) {}
};

#define EKR_PYTHON_EDITION(CLASS, FAMILY, RECORD)                                                              \
    class CLASS : public CPythonEdition<FAMILY, RECORD> {};                                                    \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_PYTHONEDITION_H
