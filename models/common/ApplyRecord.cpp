// ApplyCameraRecord: the record's fields as camera members.
#include "common/ApplyRecord.h"

#include <cstdio>

#include "CameraBase.h"
#include "EKRLog.h"
#include "ProductIds.h"

namespace {

// Two of the three drive kinds share a value: FpgaRegister gives 1, while None and VendorRequest
// both give 0, so this member alone cannot tell them apart.
int CoolerCtrlType(RecordCoolerDrive drive)
{
    return drive == RecordCoolerDrive::FpgaRegister ? 1 : 0;
}

} // namespace

void ApplyCameraRecord(CCameraBase& c, const CameraRecord& r)
{
    ApplyCameraRecord(c, r, EKRProductOfClass(r.pszClass));
}

void ApplyCameraRecord(CCameraBase& c, const CameraRecord& r, int productId)
{
    c.pszCameraName = r.pszName;
    c.pszShortName = r.pszShortName;
    c.iVID = EKR_VENDOR_ID;
    c.iPID = productId;

    c.dPixelSize = r.dPixelSize;
    c.iBitDepth = r.iBitDepth;
    c.iBayerPattern = r.iBayerPattern;
    // The loop is bounded by both arrays: entries past the record's 16 become zero, and a shorter
    // destination takes only as many as it holds. Bins 1, 2, 4 arrive as 1, 2, 4, 0 and zeros to
    // the end.
    for (size_t i = 0; i < sizeof c.szSupportedBins; i++)
        c.szSupportedBins[i] = i < sizeof r.acBins ? static_cast<char>(r.acBins[i]) : 0;
    // Keeps the list terminated even if the record fills every entry; a bin in the last slot is
    // given up for the zero.
    c.szSupportedBins[sizeof c.szSupportedBins - 1] = 0;
    c.iMaxWidth = c.iWidth = r.iMaxWidth;
    c.iMaxHeight = c.iHeight = r.iMaxHeight;
    c.fElecPerADU = r.fElecPerADU;

    c.iExpMin = r.iExpMin;
    c.iExpMax = r.iExpMax;
    c.iExpDefault = r.iExpDefault;
    // The target is unsigned, so a negative default, such as kUnset left in place, would turn into
    // an enormous exposure.
    c.lExposure = static_cast<unsigned long long>(r.iExpDefault);
    c.iGainMin = r.iGainMin;
    c.iGainMax = r.iGainMax;
    c.iGainDefault = c.iGain = r.iGainDefault;
    c.iGammaMin = r.iGammaMin;
    c.iGammaMax = r.iGammaMax;
    c.iGammaDefault = c.iGamma = r.iGammaDefault;
    c.iOffsetMin = r.iOffsetMin;
    c.iOffsetMax = r.iOffsetMax;
    c.iOffsetDefault = c.iBrightness = r.iOffsetDefault;
    c.iBandwidthMin = r.iBandwidthMin;
    c.iBandwidthMax = r.iBandwidthMax;
    // Mono editions carry none (EditionOf clears them).
    c.iWBMin = r.iWBMin;
    c.iWBMax = r.iWBMax;
    c.iWB_RDefault = c.iWB_R = r.iWBRDefault;
    c.iWB_BDefault = c.iWB_B = r.iWBBDefault;
    c.iLowGain = r.iLowGain;
    c.iUnityGain = r.iUnityGain;
    c.iHighGain = r.iHighGain;
    c.iOffsetLowGain = r.iOffsetLowGain;
    c.iOffsetUnityGain = r.iOffsetUnityGain;
    c.iOffsetHighGain = r.iOffsetHighGain;
    c.iAutoGainMax = r.iAutoGainMax;

    c.bIsColor = r.bColor;
    c.bSupportRGB24 = c.bSupportY8 = r.bColor;
    c.bCtrlWB_R = c.bCtrlWB_B = r.bColor;
    c.bSupportRAW8 = r.bSupportRAW8;
    c.bSupportRAW16 = r.bSupportRAW16;
    c.bCtrlGain = r.bCtrlGain;
    c.bCtrlExposure = r.bCtrlExposure;
    c.bCtrlOffset = r.bCtrlOffset;
    c.bCtrlBandwidth = r.bCtrlBandwidth;
    c.bCtrlBandwidthAuto = r.bCtrlBandwidthAuto;
    c.bCtrlTemperature = r.bCtrlTemperature;
    c.bCtrlAntiDewHeater = r.bCtrlAntiDewHeater;
    c.bCtrlOverCLK = r.bCtrlOverClock;
    c.bCtrlHardwareBin = r.bCtrlHardwareBin;
    c.bCtrlHighSpeed = r.bCtrlHighSpeed;
    c.bCanHardwareBin = r.bCanHardwareBin || r.bCtrlHardwareBin;
    c.bCanHighSpeed = r.bCanHighSpeed || r.bCtrlHighSpeed;
    // The default range 0..0 fails this strict comparison, so a record that leaves both limits
    // alone offers no pattern control.
    c.bCtrlPatternAdjust = r.iPatternMin < r.iPatternMax;
    c.iPatternMin = r.iPatternMin;
    c.iPatternMax = r.iPatternMax;
    c.bHardBinSum = r.bHardBinSum;
    c.bAutoBL = r.bAutoBlackLevel;
    c.bST4Port = r.bST4Port;
    c.bUSB3Camera = r.bUSB3Camera;

    c.iFPSPerc = r.iFPSPerc;
    c.bAutoFPS = r.bAutoFPS;
    c.iFPSPercUSB3Default = r.iFPSPercUSB3Default;
    // The cast keeps the low 16 bits, so a line length must not exceed 65535: 70000 would be
    // stored as 4464.
    c.usPkg = static_cast<unsigned short>(r.usPkg);
    c.bDDREnable = r.bFrameBuffer;
    c.iTempSensorType = static_cast<int>(r.eThermometer);
    c.iHeaterType = r.iHeaterType;
    c.iCoolerCtrlType = CoolerCtrlType(r.eCoolerDrive);
}

void CloseEditionCamera(CCameraBase& c, const char* pszClass)
{
    // Room for the tilde, 94 characters of the class name and the terminator; snprintf cuts a
    // longer name short instead of writing past the array.
    char tag[96];
    snprintf(tag, sizeof tag, "~%s", pszClass);
    DbgPrint(-1, tag, "CCAMERA::~CCAMERA()\n");
    c.CloseCamera();
}

// Reached only at run time, by a check of a record built at run time.
void RequiredRecordFieldIsUnset(const char* field)
{
    // Logs and returns, so at run time CheckCameraRecord carries on with the later fields, and one
    // pass can log several of them.
    DbgPrint(-1, "CheckCameraRecord", "required field %s is unset\n", field);
}
