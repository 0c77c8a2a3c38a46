// The class of one edition: the skeleton (or a family's own specialisation of
// it) over the edition's base, built from the family and edition records.
//
//     class CCameraS809MC : public CFrameBufferEdition<family809::kFamily, family809::kMC> {};
//
// The cooled layer is the base of the editions whose record says they are
// cooled, CCameraBase of the others.
#ifndef EKR_FRAMEBUFFEREDITION_H
#define EKR_FRAMEBUFFEREDITION_H

#include <type_traits>

#include "CameraCool.h"
#include "framebuffer/FrameBufferCamera.h"

extern template class CFrameBufferCamera<CCameraCool>;

template <const FrameBufferEdition& E>
using FrameBufferEditionBase = std::conditional_t<E.bCooled, CCameraCool, CCameraBase>;

template <const FrameBufferFamily& F, const FrameBufferEdition& E, template <class> class TCamera = CFrameBufferCamera>
class CFrameBufferEdition : public TCamera<FrameBufferEditionBase<E>> {
public:
    CFrameBufferEdition() : TCamera<FrameBufferEditionBase<E>>(F, E) {}
};

#endif // EKR_FRAMEBUFFEREDITION_H
