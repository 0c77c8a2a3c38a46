// Building the edition records of a family from the family's common record:
// the editions of one family usually differ only in names, cooling, colour,
// guide port, offset default and whether the DDR frame buffer is fitted.
//
//     inline constexpr CameraRecord kMC_Pro = EditionOf(kCommon, {
//         .pszClass = "CCameraS807MC_Pro", .pszName = "KPL EKR807MC Pro", .pszShortName = "EKR807MC Pro",
//         .bCooled = true, .bColor = true, .bST4Port = false, .iOffsetDefault = 3, .bFrameBuffer = true});
//
// Header only and free of library dependencies (see CameraRecord.h).
#ifndef EKR_EDITIONOF_H
#define EKR_EDITIONOF_H

#include "common/CameraRecord.h"

struct EditionTraits {
    const char* pszClass = nullptr;     // class name; selects the product ID
    const char* pszName = nullptr;      // reported name
    const char* pszShortName = nullptr; // settings key
    bool bCooled = false;
    bool bColor = false;
    bool bST4Port = false;
    int iOffsetDefault = kUnset;        // kUnset: the common record's
    bool bFrameBuffer = false;
};

// The edition of `common` with the traits of t. Mono editions keep no
// white-balance values; uncooled editions drive no cooler.
constexpr CameraRecord EditionOf(const CameraRecord& common, const EditionTraits& t)
{
    CameraRecord e = common;
    e.pszClass = t.pszClass;
    e.pszName = t.pszName;
    e.pszShortName = t.pszShortName;
    e.bCooled = t.bCooled;
    e.bColor = t.bColor;
    e.bST4Port = t.bST4Port;
    if (t.iOffsetDefault != kUnset)
        e.iOffsetDefault = t.iOffsetDefault;
    e.bFrameBuffer = t.bFrameBuffer;
    if (!t.bColor)
        e.iWBMin = e.iWBMax = e.iWBRDefault = e.iWBBDefault = 0;
    if (!t.bCooled)
        e.eCoolerDrive = RecordCoolerDrive::None;
    return e;
}

#endif // EKR_EDITIONOF_H
