// The families of the DDR editions on the frame-buffer skeleton (namespace
// ddr), with their editions. The skeleton's list of every family
// (FrameBufferFamilies.h) joins them; a new family of the group adds its line
// to ddr::kFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_DDRFAMILIES_H
#define EKR_DDRFAMILIES_H

#include "common/FamilyEditions.h"
#include "framebuffer/families/Family802Data.h"
#include "framebuffer/families/Family805Data.h"
#include "framebuffer/families/Family810Data.h"
#include "framebuffer/families/Family821Data.h"
#include "framebuffer/families/Family842Data.h"

namespace ddr {

inline constexpr FamilyEditions<FrameBufferFamily> kFamilies[] = {
    EditionsOf(family802::kFamily, family802::kEditions),
    EditionsOf(family805::kFamily, family805::kEditions),
    EditionsOf(family842::kFamily, family842::kEditions),
    EditionsOf(family810::kFamily, family810::kEditions),
    EditionsOf(family821::kFamily, family821::kEditions),
};

} // namespace ddr

#endif // EKR_DDRFAMILIES_H
