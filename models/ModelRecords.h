// Every edition record of every camera set, for the checks that run over all
// of them. A new set adds its list below.
//
// Header only and free of library dependencies.
#ifndef EKR_MODELRECORDS_H
#define EKR_MODELRECORDS_H

#include "common/CameraRecord.h"
#include "setA/SetAFamilies.h"
#include "setSmallSensor/SmallSensorFamilies.h"

// Calls f(record) for every edition record of every set.
template <class F>
void ForEachEditionRecord(F f)
{
    for (const FrameBufferFamilyEditions& family : kFrameBufferFamilies)
        for (int i = 0; i < family.iCount; i++)
            f(*family.ppEditions[i]);
    for (const FamilyEditions<SmallSensorFamily>& family : kSmallSensorFamilies)
        for (int i = 0; i < family.iCount; i++)
            f(*family.ppEditions[i]);
}

#endif // EKR_MODELRECORDS_H
