// Building the edition records of a family from the family's common record:
// the editions of one family differ only in names, cooling, colour, guide
// port, offset default and whether the DDR frame buffer is fitted.
//
// Header only and free of library dependencies (see FrameBufferFamily.h).
#ifndef EKR_EDITIONRECORD_H
#define EKR_EDITIONRECORD_H

#include "framebuffer/FrameBufferFamily.h"

struct EditionTraits {
    const char* pszClass;     // class name; selects the product ID
    const char* pszName;      // reported name
    const char* pszShortName; // settings key
    bool bCooled;
    bool bColor;
    bool bST4Port;
    int iOffsetDefault;
    bool bFrameBuffer;
};

// The edition of `common` with the traits of t. Mono editions keep no
// white-balance values.
constexpr FrameBufferEdition EditionOf(const FrameBufferEdition& common, const EditionTraits& t)
{
    FrameBufferEdition e = common;
    e.pszClass = t.pszClass;
    e.pszName = t.pszName;
    e.pszShortName = t.pszShortName;
    e.bCooled = t.bCooled;
    e.bColor = t.bColor;
    e.bST4Port = t.bST4Port;
    e.iOffsetDefault = t.iOffsetDefault;
    e.bFrameBuffer = t.bFrameBuffer;
    if (!t.bColor)
        e.iWBMin = e.iWBMax = e.iWBRDefault = e.iWBBDefault = 0;
    return e;
}

#endif // EKR_EDITIONRECORD_H
