// Finding an edition record by class name in a set's list of families (each
// entry: pFamily, ppEditions, iCount), for the simulator and the tools.
//
// Header only and free of library dependencies.
#ifndef EKR_EDITIONLOOKUP_H
#define EKR_EDITIONLOOKUP_H

#include <cstring>

#include "common/CameraRecord.h"

// The edition of a class name, null when no family of the list has it;
// *ppFamily receives its family when given.
template <class FamilyEditions, size_t N, class Family>
const CameraRecord* FindEditionIn(const FamilyEditions (&families)[N], const char* pszClass, const Family** ppFamily)
{
    if (!pszClass)
        return nullptr;
    for (const FamilyEditions& f : families) {
        for (int i = 0; i < f.iCount; i++) {
            if (std::strcmp(f.ppEditions[i]->pszClass, pszClass) == 0) {
                if (ppFamily)
                    *ppFamily = f.pFamily;
                return f.ppEditions[i];
            }
        }
    }
    return nullptr;
}

#endif // EKR_EDITIONLOOKUP_H
