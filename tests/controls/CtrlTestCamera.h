/*
 * A camera model for the control, auto-control, GPS and peripheral tests.
 *
 * Its setters store what they are given the way a model does (gain clamped to
 * its limits, exposure in microseconds with a line count) and record every call,
 * so tests can assert which setter the core called with what. A test can make
 * the setters fail. The object opens a simulated camera of the bus when asked
 * (OpenOn), or stays closed: then every register access fails without traffic.
 */
#ifndef EKR_TESTS_CTRL_TEST_CAMERA_H
#define EKR_TESTS_CTRL_TEST_CAMERA_H

#include <mutex>
#include <vector>

#include "CameraBase.h"
#include "Sim.h"
#include "SimCameraTest.h"
#include "common/ApplyRecord.h"

struct SetterCall {
    char cKind;             // 'G' gain, 'E' exposure, 'W' white balance, 'O' offset, ...
    long long llValue;      // gain, exposure in us, red factor, or the value
    long long llValue2;     // blue factor for 'W'
    bool bAuto;
};

// The control test camera's record (its class is in no product table).
inline constexpr CameraRecord kCtrlTestCameraRecord = {
    .pszClass = "CtrlTestCamera",
    .pszName = "KPL EKR900MC Test",
    .pszShortName = "EKR900MC Test",
    .iMaxWidth = 640,
    .iMaxHeight = 480,
    .dPixelSize = 3.76,
    .iBitDepth = 12,
    .acBins = {1},
    .fElecPerADU = 4.0f,
    .iGainMin = 0, .iGainMax = 600, .iGainDefault = 100,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iOffsetMin = 0, .iOffsetMax = 255, .iOffsetDefault = 8,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iWBMin = 1, .iWBMax = 99, .iWBRDefault = 52, .iWBBDefault = 95,
    .iAutoGainMax = 50,
    .usPkg = 0,
    .iFPSPerc = 0,
    .iFPSPercUSB3Default = 0,
};
static_assert(CheckCameraRecord(kCtrlTestCameraRecord));

class CtrlTestCamera : public CStoringTestCamera<CCameraBase> {
public:
    CtrlTestCamera()
    {
        ApplyCameraRecord(*this, kCtrlTestCameraRecord, 0); // the product comes with OpenOn
        iPatternMin = -10;
        iPatternMax = 10;
        iExpLines = 1000;
    }

    ~CtrlTestCamera() override { CloseCamera(); }

    bool InitCamera() override { return InitVariable(); }
    bool SetGain(int gain, bool bAuto) override
    {
        Record('G', gain, 0, bAuto);
        if (!bSetterOk)
            return false;
        iGain = gain < iGainMin ? iGainMin : gain > iGainMax ? iGainMax : gain;
        bAutoGain = bAuto;
        return true;
    }
    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override
    {
        Record('W', wbR, wbB, bAuto);
        iWB_R = wbR;
        iWB_B = wbB;
        bAutoWB = bAuto;
        return bSetterOk;
    }
    bool SetExp(unsigned long long us, bool bAuto) override
    {
        Record('E', (long long)us, 0, bAuto);
        if (!bSetterOk || !bExpOk)
            return false;
        lExposure = us;
        bAutoExp = bAuto;
        iExpLines = iFixedLines >= 0 ? iFixedLines : int(us / 10);
        return true;
    }
    bool SetBrightness(int v) override
    {
        Record('O', v, 0, false);
        if (bSetterOk)
            iBrightness = v;
        return bSetterOk;
    }
    bool SetFPSPerc(int v, bool bAuto) override
    {
        Record('B', v, 0, bAuto);
        if (bSetterOk) {
            iFPSPerc = v;
            bAutoFPS = bAuto;
        }
        return bSetterOk;
    }
    bool SetOverCLKPerc(int v) override
    {
        Record('C', v, 0, false);
        if (bSetterOk)
            iOverCLKPerc = v;
        return bSetterOk;
    }
    bool SetHardwareBin(bool on) override
    {
        Record('H', on, 0, false);
        if (bSetterOk)
            bHardwareBin = on;
        return bSetterOk;
    }
    bool SetHighSpeedMode(bool on) override
    {
        Record('S', on, 0, false);
        if (bSetterOk)
            bHighSpeed = on;
        return bSetterOk;
    }
    void SetPattern(int v) override
    {
        Record('P', v, 0, false);
        iPattern = v;
    }
    bool GetSHR0Time(float& us) override
    {
        if (fShr0Us < 0)
            return false;
        us = fShr0Us;
        return true;
    }
    bool GetRollingInterval(int& interval) override
    {
        if (iRollingInterval < 0)
            return false;
        interval = iRollingInterval;
        return true;
    }
    float GetSensorTempInside() override { return fInside; }

    std::vector<SetterCall> Calls()
    {
        std::lock_guard<std::mutex> lk(mtxCalls);
        return vCalls;
    }
    std::vector<SetterCall> Calls(char kind)
    {
        std::lock_guard<std::mutex> lk(mtxCalls);
        std::vector<SetterCall> v;
        for (const SetterCall& c : vCalls)
            if (c.cKind == kind)
                v.push_back(c);
        return v;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lk(mtxCalls);
        vCalls.clear();
    }

    bool bSetterOk = true;   // every setter fails when false
    bool bExpOk = true;      // SetExp fails when false
    int iFixedLines = -1;    // iExpLines after SetExp; -1: exposure / 10 us
    float fShr0Us = -1;      // shutter offset; negative: none
    int iRollingInterval = -1;
    float fInside = 0;

private:
    void Record(char kind, long long v, long long v2, bool bAuto)
    {
        std::lock_guard<std::mutex> lk(mtxCalls);
        vCalls.push_back({kind, v, v2, bAuto});
    }
    std::mutex mtxCalls;
    std::vector<SetterCall> vCalls;
};

#endif // EKR_TESTS_CTRL_TEST_CAMERA_H
