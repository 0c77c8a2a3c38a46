// Every edition record of every camera set, for the checks that run over all
// of them. A new set (or skeleton) adds its list below.
//
// Header only and free of library dependencies.
#ifndef EKR_MODELRECORDS_H
#define EKR_MODELRECORDS_H

#include "common/CameraRecord.h"
#include "common/FamilyEditions.h"
#include "framebuffer/families/FrameBufferFamilies.h"
#include "direct/families/DirectFamilies.h"
#include "bytereg/families/Family808Data.h"
#include "bytereg/families/ByteRegFamilies.h"
#include "camreg/families/CamRegFamilies.h"
#include "frontend/families/FrontEndFamilies.h"
#include "standby/families/StandbyFamilies.h"
#include "largesensor/families/LargeSensorFamilies.h"
#include "olderfpga/families/OlderFpgaFamilies.h"
#include "olderfpga/families/Family819Data.h"
#include "smallsensor/families/SmallSensorFamilies.h"
#include "smallsensor/families/SmallResFamilies.h"
#include "python/families/PythonFamilies.h"
#include "direct/families/Usb2DirectFamilies.h"
#include "usb2sync/families/Usb2SyncFamilies.h"
#include "usb2sync/families/Family857Data.h"

// Calls f(record) for every edition record of every set.
template <class F>
void ForEachEditionRecord(F f)
{
    ForEachEditionIn(kFrameBufferFamilies, f);
    ForEachEditionIn(kCamRegFamilies, f);
    ForEachEditionIn(kByteRegFamilies, f);
    ForEachEditionIn(kFrontEndFamilies, f);
    ForEachEditionIn(kStandbyFamilies, f);
    ForEachEditionIn(kLargeSensorFamilies, f);
    ForEachEditionIn(kOlderFpgaFamilies, f);
    ForEachEditionIn(kFamily819List, f);
    ForEachEditionIn(kSmallSensorFamilies, f);
    ForEachEditionIn(smallres::kFamilies, f);
    ForEachEditionIn(kPythonFamilies, f);
    ForEachEditionIn(kDirectFamilies, f);
    ForEachEditionIn(kDirect808Families, f);
    ForEachEditionIn(kUsb2DirectFamilies, f);
    ForEachEditionIn(kFamilies854, f);
    ForEachEditionIn(kFamilies856, f);
    ForEachEditionIn(family857::kFamilies, f);
}

#endif // EKR_MODELRECORDS_H
