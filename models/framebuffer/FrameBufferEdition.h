// The class of one edition: the skeleton (or a family's own specialisation of
// it) over the edition's base, built from the family and edition records.
// One line declares the class, checks it against its record and the product
// table, and registers it:
//
//     EKR_FRAMEBUFFER_EDITION(CCameraS809MC, family809::kFamily, family809::kMC)
//     EKR_FRAMEBUFFER_EDITION(CCameraS811MC, family811::kFamily, family811::kMC, CCamera811)
//
// The cooled layer is the base of the editions whose record says they are
// cooled, CCameraBase of the others.
#ifndef EKR_FRAMEBUFFEREDITION_H
#define EKR_FRAMEBUFFEREDITION_H

#include <type_traits>

#include "CameraCool.h"
#include "common/EditionClass.h"
#include "framebuffer/FrameBufferCamera.h"

extern template class CFrameBufferCamera<CCameraCool>;

template <const CameraRecord& E>
using FrameBufferEditionBase = std::conditional_t<E.bCooled, CCameraCool, CCameraBase>;

template <const FrameBufferFamily& F, const CameraRecord& E, template <class> class TCamera = CFrameBufferCamera>
class CFrameBufferEdition : public TCamera<FrameBufferEditionBase<E>> {
    static_assert(CheckFrameBufferFamily(F));
    static_assert(CheckCameraRecord(E));

public:
    CFrameBufferEdition() : TCamera<FrameBufferEditionBase<E>>(F, E) {}
};

// Declares, checks and registers one edition class of the skeleton; a family
// with code of its own names its family template last.
#define EKR_FRAMEBUFFER_EDITION(CLASS, FAMILY, RECORD, ...)                                                    \
    class CLASS : public CFrameBufferEdition<FAMILY, RECORD __VA_OPT__(, ) __VA_ARGS__> {};                    \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_FRAMEBUFFEREDITION_H
