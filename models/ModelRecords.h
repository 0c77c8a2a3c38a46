// Every edition record of every camera set, for the checks that run over all
// of them. A new set adds its list below.
//
// Header only and free of library dependencies.
#ifndef EKR_MODELRECORDS_H
#define EKR_MODELRECORDS_H

#include "common/CameraRecord.h"
#include "setA/SetAFamilies.h"
#include "setS/SetSFamilies.h"

// Calls f(record) for every edition record of the families.
template <class Family, size_t N, class F>
void ForEachEditionIn(const FamilyEditions<Family> (&families)[N], F& f)
{
    for (const FamilyEditions<Family>& family : families)
        for (int i = 0; i < family.iCount; i++)
            f(*family.ppEditions[i]);
}

// Calls f(record) for every edition record of every set.
template <class F>
void ForEachEditionRecord(F f)
{
    ForEachEditionIn(kFrameBufferFamilies, f);
    ForEachEditionIn(kStandbyFamilies, f);
}

#endif // EKR_MODELRECORDS_H
