/*
 * A cooled camera model for the tests of the cooled-camera layer, and the
 * fixture that plugs a simulated cooled camera and opens it.
 *
 * The model does what every cooled model does in InitCamera (cooler thread
 * started, power 0, regulation off with the saved target) and in its
 * destructor (CloseCamera first); its image setters only store their values.
 * The simulated camera has a DAC-driven cooler (or the FPGA power register),
 * a TMP100 thermometer and, unless a test says otherwise, a thermal time
 * constant so long that the temperature stays where the test put it.
 */
#ifndef EKR_TESTS_COOL_TEST_CAMERA_H
#define EKR_TESTS_COOL_TEST_CAMERA_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CameraCool.h"
#include "Sim.h"
#include "SimCameraTest.h"
#include "TestUtil.h"
#include "common/ApplyRecord.h"

// The cooled test camera's record (its class is in no product table).
inline constexpr CameraRecord kCoolTestCameraRecord = {
    .pszClass = "CoolTestCamera",
    .pszName = "KPL EKR900MC Cool",
    .pszShortName = "EKR900MC Cool",
    .bCooled = true,
    .iMaxWidth = 64,
    .iMaxHeight = 32,
    .dPixelSize = 0,
    .iBitDepth = 0,
    .acBins = {1},
    .fElecPerADU = 0,
    .iGainMin = 0, .iGainMax = 100, .iGainDefault = 0,
    .iExpMin = 32, .iExpMax = 2000000000, .iExpDefault = 10000,
    .iGammaMin = 1, .iGammaMax = 100, .iGammaDefault = 50,
    .iOffsetMin = 0, .iOffsetMax = 50, .iOffsetDefault = 0,
    .iBandwidthMin = 40, .iBandwidthMax = 100,
    .iWBMin = 1, .iWBMax = 99, .iWBRDefault = 50, .iWBBDefault = 50,
    .iAutoGainMax = 50,
    .usPkg = 0,
    .iFPSPerc = 0,
    .iFPSPercUSB3Default = 0,
    .eCoolerDrive = RecordCoolerDrive::VendorRequest,
};
static_assert(CheckCameraRecord(kCoolTestCameraRecord));

class CoolTestCamera : public CStoringTestCamera<CCameraCool> {
public:
    CoolTestCamera()
    {
        ApplyCameraRecord(*this, kCoolTestCameraRecord, 0); // the product comes with OpenOn
        bCtrlAntiDewHeater = true;
    }
    ~CoolTestCamera() override { CloseCamera(); }

    bool InitCamera() override
    {
        if (!InitVariable())
            return false;
        StartAutoTempThr();
        SetPowerPerc(0);
        SetAutoTemp(false, float(iTargetTemp));
        return true;
    }
    bool SetGain(int gain, bool bAuto) override
    {
        iGain = gain;
        bAutoGain = bAuto;
        return true;
    }
    bool SetRGBBalance(int wbR, int wbB, bool bAuto) override
    {
        iWB_R = wbR;
        iWB_B = wbB;
        bAutoWB = bAuto;
        return true;
    }
    bool SetExp(unsigned long long us, bool bAuto) override
    {
        lExposure = us;
        bAutoExp = bAuto;
        return true;
    }

    // Regulation state read from the test thread while the cooler thread runs.
    template <typename T> T Locked(const T& member)
    {
        std::lock_guard<CMutex> lock(mtxUsb);
        return member;
    }
};

class CoolTest : public SimCameraFixture<CoolTestCamera> {
protected:
    // Plugs a cooled camera (profile changed by tweak) and opens it; the
    // request log starts empty.
    sim::Camera* Open(const std::function<void(sim::CameraProfile&)>& tweak = {})
    {
        sim::CameraProfile p = sim::ProfileFor("CCameraS807MC_Pro");
        p.eCooler = sim::CoolerDrive::Dac;
        p.eThermometer = sim::Thermometer::TMP100;
        p.dThermalTauS = 1e7;
        if (tweak)
            tweak(p);
        return PlugAndOpen(p, [&](CoolTestCamera& c) {
            if (p.eCooler == sim::CoolerDrive::Fpga)
                c.iCoolerCtrlType = 1;
        });
    }

    // DAC codes requested since the last ClearLog.
    std::vector<int> DacCodes()
    {
        std::vector<int> v;
        for (const sim::RequestRecord& r : simCam->Requests(sim::kReqSetCoolerDac))
            v.push_back(r.wValue);
        return v;
    }

    // FPGA writes of one register since the last ClearLog.
    std::vector<int> FpgaWrites(uint8_t reg)
    {
        std::vector<int> v;
        for (const sim::RegisterWrite& w : simCam->RegisterWrites(sim::kReqWriteFpga))
            if (w.usReg == reg)
                v.push_back(w.usValue);
        return v;
    }

    long Control(EKR_CONTROL_TYPE type)
    {
        long v = -12345;
        EKR_BOOL a = EKR_TRUE;
        EXPECT_EQ(cam->GetControlValue(type, &v, &a), EKR_OK);
        EXPECT_EQ(a, EKR_FALSE);
        return v;
    }
};

#endif // EKR_TESTS_COOL_TEST_CAMERA_H
