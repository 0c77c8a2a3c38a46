// CCameraCool: the layer between CCameraBase and every cooled camera model.
//
// It drives the thermo-electric cooler through a DAC code (or, on models with
// iCoolerCtrlType 1, the FPGA's cooler power register), regulates the sensor
// temperature toward the target with a PID step on its own thread
// (AutoTempFunc on thrAutoTemp), walks the set point down from the start
// temperature on a ramp, switches the fan and the anti-dew heater, reads the
// humidity sensor, and answers the cooler controls (cooler power, target
// temperature, cooler on, fan on, anti-dew heater).
//
// What a cooled model does:
//   - InitCamera, in this order: StartAutoTempThr(), SetPowerPerc(0),
//     SetAutoTemp(false, iTargetTemp); optionally InitCooling(its lowest code)
//     first. The thread then runs until CloseCamera, reading the temperature
//     and regulating while bCoolerOn is set.
//   - its destructor calls CloseCamera() (this class's) before anything else;
//     CloseCamera stops the thread, which switches the cooler off on its way
//     out, and then closes the device.
//
// Power scale: a power percent p drives the current fIMax x p / 100, turned
// into a DAC code through the cooler's current table (code 255 is no current,
// lower codes more current; fDAMin is the lowest code the model allows).
//
// Locking: mtxUsb (the per-camera register lock) covers every regulation step,
// every power change with its fan switch, the heater sequence and the
// regulation state that SetAutoTemp and AutoTemp share; StopAutoTempThr must
// not be called with mtxUsb held (it joins the cooler thread).
#ifndef EKR_CAMERACOOL_H
#define EKR_CAMERACOOL_H

#include <atomic>

#include "CameraBase.h"
#include "ThreadCtrl.h"

// Heater power written for the anti-dew heater's "on" level.
constexpr unsigned char LENS_HEAT_POWER = 197;

class CCameraCool : public CCameraBase {
public:
    CCameraCool();
    ~CCameraCool() override;

    // --- Cooler drive ------------------------------------------------------
    // Chooses the working range: fDAMin becomes the table code nearest daMin
    // (the larger code on a tie), fIMax its current.
    void InitCooling(int daMin);
    // Writes one DAC code (as the FPGA power value when iCoolerCtrlType is 1);
    // a value equal to the last one written is not sent again.
    void SetDA(int code);
    // DAC code for a current in amperes, kept within fDAMin..fDAMax.
    int CalculDA(float amps);
    // Power percent (0..100 of fIMax) that a DAC code drives.
    int CalculIPerc(int code);
    // Sets the cooler power in percent (clamped to 0..100); the fan follows:
    // on for any power above 0, off at 0.
    void SetPowerPerc(float percent);

    // --- Fan, heater, humidity ---------------------------------------------
    void SetFanOn(bool on);
    bool GetFanOn();
    // Level 0: heater off, power 0; any other level: heater on, power 197.
    void SetLensHeat(long level);
    long GetLensHeat();
    // Relative humidity in percent; the previous value when the sensor gives none.
    int GetHumidity();

    // --- Regulation ----------------------------------------------------------
    void PID_init(float kp, float ki, float kd);
    // Switches regulation and sets the target (clamped to -40..30 degrees);
    // switching on restarts the ramp from the present temperature.
    void SetAutoTemp(bool on, float target);
    // One regulation step with the latest sensor reading (degrees Celsius).
    void AutoTemp(std::atomic<bool>* run, float temperature);
    bool StartAutoTempThr();
    void StopAutoTempThr();
    // Body of thrAutoTemp; camera is the CCameraCool.
    static void AutoTempFunc(std::atomic<bool>* run, void* camera);

    // --- Overrides of CCameraBase --------------------------------------------
    float GetTemp() override;
    int SetControlValue(EKR_CONTROL_TYPE type, long value, bool bAuto) override;
    int GetControlValue(EKR_CONTROL_TYPE type, long* value, EKR_BOOL* pbAuto) override;
    // Opens the device; a fresh open forgets the cooler value last written,
    // so the first value after it always goes out (the camera may have been
    // powered off or driven by another program meanwhile).
    bool OpenCamera(int index) override;
    void CloseCamera() override;

    // --- Members ---------------------------------------------------------------
    ThreadCtrl thrAutoTemp;               // cooler thread, body AutoTempFunc
    float fDAMin;                         // lowest code allowed (most current); InitCooling
    float fDAMax;                         // highest code of the table (no current)
    float fIMax;                          // current at fDAMin, amperes
    float fIMin;                          // lowest current of the table
    int iLastDA = -1;                     // value last written to the cooler
    int iCachedDA = -1;                   // same; -1: nothing written since the device was opened
    unsigned int iLastTempTick = 0;       // GetTickCount of the last accepted reading; 0 none
    float fLastTemp = -100;               // last accepted reading, degrees Celsius

    // PID state; fPIDPrevError == PID_NO_PREV_ERROR: no step since PID_init.
    static constexpr float PID_NO_PREV_ERROR = -200.0f;
    float fPIDError = 0;
    float fPIDPrevError = PID_NO_PREV_ERROR;
    float fKp = 0;
    float fKi = 0;
    float fKd = 0;
    float fPIDOutput = 0;
    float fPIDErrorSum = 0;
    float fPIDMax = 20;                   // output limits, kept for reference only
    float fPIDMin = -20;

    // Set-point ramp: iRampDegrees over iRampSeconds, in steps of iRampStepSeconds.
    bool bRampActive = false;
    int iRampStartTemp = 0;               // degrees Celsius
    int iRampTarget = 0;                  // degrees Celsius
    unsigned long long lRampStartTick = 0;// GetTickCount when the ramp began
    int iRampDegrees = 35;
    int iRampSeconds = 550;
    int iRampStepSeconds = 15;
    unsigned long long lRampLastTick = 0; // GetTickCount of the last set point
    float fRampSetpoint = 0;              // degrees Celsius
    bool bTargetReached = false;          // the sensor reached the target during the ramp
};

#endif // EKR_CAMERACOOL_H
