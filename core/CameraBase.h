// CCameraBase: the camera object.
//
// One instance per open camera, owned by the public interface's camera slot from
// EKROpenCamera to EKRCloseCamera. It holds the camera's geometry, exposure and
// gain state, capabilities and control limits, the capture, trigger and
// auto-control threads, the frame ring and work buffers, and the dark-frame and
// hot-pixel state. Its virtual operations are the contract every camera model
// class fulfils: the public interface and the camera core reach a model only
// through them.
//
// Class tree: CCameraFX3 (USB transport) <- CCameraBase <- CCameraCool (cooler,
// fan, heater) <- cooled model classes; uncooled model classes and CCameraPython
// derive from CCameraBase directly.
//
// Life of an object:
//   constructor (no USB traffic, cannot fail; the model constructor then sets its
//   names, IDs, size, limits and capabilities and calls LoadSetting)
//   -> OpenCamera(instance) -> InitCamera (model; calls InitVariable once)
//   -> StartCapture / StopCapture ... -> CloseCamera -> destructor (the model's
//   destructor closes the camera before the base destructors run).
//
// Threads that use one object: the application threads (serialised per camera by
// the slot's control, image and stop locks), the capture or trigger thread (the
// model's WorkingFunc / TriggerFunc), the auto-control thread (SetGainExpFunc),
// the ring's copier thread and, on cooled classes, the cooler thread.
//
// Locking inside the object:
//   - mtxUsb (CCameraFX3, recursive) is the per-camera register lock: every
//     multi-register sequence (a register hold bracket, a read-modify-write) and
//     the members that sequence updates are covered by it, on whichever thread
//     the setter runs. It is never held while a thread is joined. A stop saves
//     the settings file's values from one snapshot taken under it, so a value
//     saved there that is not atomic (a plain flag, the dark file's path) is
//     stored under it too, by whichever call changes it after construction.
//   - mtxFrameView (a leaf, held for no request to the camera) guards what an
//     image read takes of the object: the capture tag and the format of its
//     frames, the format set last, the flips, mono bin and gamma. Writers
//     take it under mtxUsb; an image read takes it alone and never waits
//     for mtxUsb, which calls hold across requests.
//   - mtxCapture serialises StartCapture, StopCapture, PauseCapture,
//     RestartCapture and InitVariable, so that a start never overlaps a stop, a
//     thread is never joined twice, and a stop that comes while a control call
//     has paused capture is never undone by that call's restart. The capture,
//     trigger and auto-control threads never take it. It is taken through
//     LockCapture, whose wait a close ends for the calls it cuts.
//   - mtxDarkAccum -> mtxDarkFrame -> mtxDarkHotList guard the dark data (in that
//     order when more than one is held); mtxHPCList guards the hot-pixel list and
//     is never held together with another of them. None of them is taken under
//     mtxUsb, nor mtxUsb under them.
//   - mtxPixelTables guards the colour and gamma tables the read-out converts
//     with; a setter takes it under mtxUsb, the read-out alone.
//   - Flags and states read across threads are std::atomic.
//
// Owned pointers are allocated with new[] (std::nothrow) and freed with delete[].
//
// Files: CameraBase.cpp (object, open/close, capture and exposure control, camera
// modes and trigger outputs, settings file, debug switches); CameraBaseControls.cpp
// (controls and properties), CameraBaseAuto.cpp (auto exposure, gain and white
// balance), CameraBaseGPS.cpp, CameraBasePeriph.cpp (thermometers, fan, LED, hub,
// serial number, guiding), CameraBaseDark.cpp (dark frame), CameraBaseHPC.cpp
// (hot-pixel map and frame repair),
// CameraBaseFlash.cpp (flash records), CameraBaseTimeMark.cpp (time stamp).
#ifndef EKR_CAMERABASE_H
#define EKR_CAMERABASE_H

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Algorithm.h"
#include "CameraFX3.h"
#include "EKRCamera2.h"
#include "FrameMemory.h"
#include "Mutex.h"
#include "ThreadCtrl.h"

class CirBuf;

// The format a captured frame is in: output size, bin, the part of it the
// read-out does in software (the frame holds iSoftBin x that size), sample
// width, output type, and the row the read-out mends. Frames of one capture
// tag share it (see uiStreamTag), and the read-out takes a frame in it.
struct FrameFormat {
    int iWidth = 0, iHeight = 0;
    int iBin = 1;
    int iSoftBin = 1;
    bool bOut16 = false;
    IMAGE_TYPE eType = IMAGE_8BIT;
    bool bRaw = false;
    int iRowFromAbove = -1; // a row replaced by the one above it (-1: none)
    bool operator==(const FrameFormat&) const = default;
};

// The older numbering of controls, used only by GetValue, IsAutoSupported, GetMin,
// GetMax and IsAvailable; ControlConv maps it to EKR_CONTROL_TYPE.
enum Control_TYPE {
    CONTROL_GAIN = 0,
    CONTROL_EXPOSURE = 1,
    CONTROL_GAMMA = 2,
    CONTROL_WB_R = 3,
    CONTROL_WB_B = 4,
    CONTROL_OFFSET = 5,
    CONTROL_BANDWIDTH = 6,
    CONTROL_OVERCLK = 7,
    CONTROL_TEMPERATURE = 8,
    CONTROL_HARDWARE_BIN = 9,
    CONTROL_HIGH_SPEED_MODE = 10,
    CONTROL_COOL_POWER_PERC = 11,
    CONTROL_TARGET_TEMP = 12,
    CONTROL_COOLER_ON = 13,
    CONTROL_MONO_BIN = 14,
    CONTROL_FAN_ON = 15,
    CONTROL_PATTERN_ADJUST = 16,
    CONTROL_ANTI_DEW_HEATER = 17,
    CONTROL_GPS_SUPPORT = 18,
    CONTROL_FAN_SPEED_ADJUST = 19,
    CONTROL_POWER_LED_BRIGHT = 20,
    CONTROL_USB_HUB_RESET = 21
};

// Which thermometer a board carries (member iTempSensorType).
enum TEMP_SENSOR_TYPE {
    TEMP_SENSOR_TMP100 = 0,  // TMP100 chip (default; also any value above 4)
    TEMP_SENSOR_ADC081 = 1,  // NTC thermistor through the 8-bit ADC081
    TEMP_SENSOR_AD7142 = 2,  // NTC thermistor through the 12-bit AD7142
    TEMP_SENSOR_TMP451 = 3,  // TMP451 chip
    TEMP_SENSOR_INSIDE = 4   // the sensor's own thermometer (GetSensorTempInside)
};

// Temperature range of the thermistor table (its first and last rows).
constexpr int THERM_TABLE_MIN_TEMP = -50;
constexpr int THERM_TABLE_MAX_TEMP = 113;

// Look-ups in the calibration tables (thermistor resistance to temperature,
// cooler current to DAC code and back). Each table is an array of rows; key
// and value are two of a row's columns. A key column may rise or fall.
//
// TableInterpolate: the first pair of neighbouring rows (k, k+1), in table
// order, whose keys enclose x (|x - mid| <= |half distance|, in single
// precision) gives the value interpolated linearly between the two rows.
// False, *out untouched, when no pair encloses x (x outside the table, NaN).
template <typename Row, typename K, typename V>
bool TableInterpolate(const Row* rows, int count, K Row::*key, V Row::*value, float x, float* out)
{
    for (int i = 0; i + 1 < count; i++) {
        const float ka = float(rows[i].*key), kb = float(rows[i + 1].*key);
        if (std::fabs(x - (ka + kb) / 2.0f) <= std::fabs((kb - ka) / 2.0f)) {
            const float va = float(rows[i].*value), vb = float(rows[i + 1].*value);
            *out = va + (vb - va) * (x - ka) / (kb - ka);
            return true;
        }
    }
    return false;
}

// Index of the row whose key lies nearest to x; the earlier row on a tie
// (row 0 for NaN).
template <typename Row, typename K>
int TableNearest(const Row* rows, int count, K Row::*key, float x)
{
    int best = 0;
    float bestDist = std::fabs(x - float(rows[0].*key));
    for (int i = 1; i < count; i++) {
        const float d = std::fabs(x - float(rows[i].*key));
        if (d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

// Size of the per-bin pixel-offset table of hardware binning: byte
// (bin * 8 + slot) * 2 + axis, bin 0..4, slot 0..7, axis 0 column / 1 row.
constexpr int HARD_BIN_OFFSET_TABLE_SIZE = 80;
constexpr signed char HARD_BIN_NO_OFFSET = 0x7F;

// Leap year of the Gregorian calendar.
bool isLeapYear(int year);

class CCameraBase : public CCameraFX3 {
public:
    CCameraBase();
    ~CCameraBase() override;
    CCameraBase(const CCameraBase&) = delete;
    CCameraBase& operator=(const CCameraBase&) = delete;

    // =======================================================================
    // Virtual operations, in the order of the virtual table. "Pure" ones are
    // implemented by every model class.
    // =======================================================================

    // Opens the index-th (1-based) attached device of iVID/iPID.
    virtual bool OpenCamera(int index);
    // Installs the thread bodies, calls InitVariable, programs sensor and FPGA.
    virtual bool InitCamera() = 0;
    // Saves the settings when due, stops capture, closes the device.
    virtual void CloseCamera();
    // Validates and stores iWidth, iHeight (output pixels), iBin, iImageType;
    // refuses (false, nothing changed) what ResolutionAccepted refuses.
    virtual bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) = 0;
    // Whether SetResolution takes this region, bin and type with the camera's
    // current read-out flags: its checks alone, nothing changed and nothing
    // asked of the camera (a refusal logs why, as SetResolution does).
    // EKRSetROIFormat asks before it pauses capture, so that a refused set
    // leaves the capture under way alone.
    virtual bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const = 0;
    // Aligns, clamps and stores iStartX, iStartY (sensor pixels).
    virtual bool SetStartPos(int x, int y) = 0;
    virtual bool SetGain(int gain, bool bAuto) = 0;
    virtual int GetGain(bool* pbAuto);                 // iGain; *pbAuto = bAutoGain
    virtual bool SetGamma(int gamma);                  // rebuilds the gamma tables
    virtual int GetGamma();                            // iGamma
    virtual bool SetBrightness(int offset);            // base: false
    virtual bool SetHighSpeedMode(bool on);            // base: false
    virtual bool SetHardwareBin(bool on);              // base: false
    virtual bool SetEnableDDR(bool on);                // base: false
    virtual bool SetFPSPerc(int percent, bool bAuto);  // base: false
    virtual bool SetOverCLKPerc(int percent);          // base: false
    virtual bool SetRGBBalance(int wbR, int wbB, bool bAuto) = 0;
    virtual void SetPattern(int value);                // base: nothing
    virtual bool SetExp(unsigned long long us, bool bAuto) = 0;
    // Takes the oldest frame of the capture uiReaderTag names from the ring
    // (waiting up to waitMs, -1 without limit), processes it and writes len
    // bytes of the finished image into buf.
    virtual bool GetImage(unsigned char* buf, int len, int waitMs) = 0;
    virtual float GetSensorTempInside();               // base: 0
    virtual bool IsHardBinRun();                       // bHardwareBin and iBin > 1
    virtual int SetControlValue(EKR_CONTROL_TYPE type, long value, bool bAuto);
    virtual int GetControlValue(EKR_CONTROL_TYPE type, long* value, EKR_BOOL* pbAuto);
    virtual float GetTemp();                           // GetSensorTemp
    virtual bool GetRollingInterval(int& interval);    // base: false
    virtual bool GetSHR0Time(float& us);               // base: false
    virtual bool FanAdjustCheck();
    virtual bool SetFanSpeed(int speed);
    virtual int GetFanSpeed();
    virtual bool SetPowerLedBrightness(int brightness);
    virtual int GetPowerLedBrightness();
    virtual bool ResetUSBHub();
    virtual bool GetUSBHubOn();
    virtual int GetRealExpTime(int ticksPerMs);

    // =======================================================================
    // Object, buffers, system information (CameraBase.cpp)
    // =======================================================================

    // Allocates the per-camera buffers and the ring (whose copier starts at once)
    // from iMaxWidth x iMaxHeight. Called by every model's InitCamera. The buffers
    // and the ring are made once per object: a later call stops capture first
    // and reuses them. False when memory cannot be had.
    bool InitVariable();
    // Writes the operating system's name, version and machine to the log.
    void SysInfo();
    void SetMemSave(bool on);                          // accepted, does nothing

    // =======================================================================
    // Open, close, capture and exposure control (CameraBase.cpp)
    // =======================================================================

    // Capture runs while the capture or the trigger thread has its run or alive
    // flag set; every test of "capture running" means exactly this.
    bool IsCaptureRunning();
    bool StartCapture(bool snap);
    bool StartExposure();                              // StartCapture(true)
    bool StopCapture();
    // A pause inside a sequence of the camera's (a clock or a sensor that
    // settles, a frame under way that ends, an exposure the host times) that
    // neither a stop nor a close waits out: slept in slices of 10 ms, it ends
    // once a stop (StopCapture) or a close has begun, once the camera has
    // left the bus, or, when run is given (a capture thread's run flag), once
    // that is cleared. A control call may hold the register lock through
    // it, which a stop's settings save waits for. Returns the microseconds
    // left of it: 0 when it passed whole.
    unsigned long long PauseUntilStopped(unsigned long long us, const std::atomic<bool>* run = nullptr) const;
    // Stops capture for a change that starts it again within the same control
    // call (a region, bin, format or mode switch); true when it ran. The video
    // goes on for its readers meanwhile: a read waiting across the pause keeps
    // waiting, and the frames the video left stay in the ring, until a restart
    // in the same format serves them, or until the restart is in another
    // format or the control call ends without one (EndCapturePause).
    // A single exposure the stop cut short is due to start again; one whose
    // thread had its result already keeps it: a failure of its own stands,
    // and its image stays unless the change gives the frames another format
    // (RestartCapture then takes the exposure again in the new one). A
    // single exposure whose image waits to be read counts as paused here
    // (true) when no other pause is under way.
    // A stop (StopCapture) during the change ends a paused video for good
    // and keeps anything from starting again; the pause itself lasts until
    // RestartCapture or EndCapturePause ends it, so that a pause nested in
    // the change finds it under way.
    bool PauseCapture();
    // Starts again what PauseCapture stopped, after it returned true: a video
    // as video, a single exposure as a new single exposure (whose image is
    // GetImageAfterExp's); unless a stop came meanwhile, the exposure had
    // failed before the pause, or it had its image and the frames keep their
    // format: capture then stays stopped and the change is done all the same
    // (true). An exposure that had its image, whose frames the change gave
    // another format, and which a stop kept from being taken again, has
    // failed (EKR_EXP_FAILED, unless its image was read meanwhile): no image
    // of the format set is to be had. The result of StartCapture otherwise.
    bool RestartCapture();
    // Ends a pause that no restart ended: the video has stopped for good, its
    // frames go (but a trigger capture's, see CaptureEnded) and the reads
    // waiting for them return. The public interface calls it when a control
    // call returns.
    void EndCapturePause();
    // The capture or trigger thread's last step, and that of a pause no
    // restart ended: unless the video is only paused, its dropped-frame count
    // goes back to 0, its frames go (but with keepFrames: a single
    // exposure's, or a trigger's) and the reads waiting for more return.
    // (A new capture's empty ring and count are StartCapture's.)
    void CaptureEnded(bool keepFrames);
    // The image of a finished single exposure, once.
    bool GetImageAfterExp(unsigned char* buf, int len);
    // The tag of the video whose frames a video read starting now may take:
    // the current (or last) capture's, 0 when that is a single exposure.
    unsigned int VideoReadTag();
    // The format frames are captured in now; the caller holds mtxUsb.
    FrameFormat CurrentFrameFormat() const;
    // The bin the read-out does in software; base: iBin.
    virtual int ReadoutBin() const;
    // A row of the frame the read-out replaces by the one above it, at the
    // current settings (base: -1, none); under mtxUsb.
    virtual int RowFromAbove() const;
    // EKRSetROIFormat's last step, under mtxUsb and mtxFrameView: the format
    // just set becomes the one image reads are sized for. While no capture
    // thread runs (capture stopped, or paused for the change), frames
    // buffered in another format go now, so that no read takes one, then or
    // after a change back: the ring begins a new capture tag, which a video
    // restarted in the new format goes on with.
    void FormatSet();
    // How a trigger capture's set-up ended, as its start's wait saw it.
    enum class TriggerSetUp {
        None,     // no trigger capture was started since the last wait
        Ready,    // ready for a trigger
        Stopped,  // a stop ended the capture first
        // a stop ended first the capture that a change (RestartCapture)
        // started again: the change is made, as with a stop before the
        // restart, and the capture stays stopped
        RestartStopped,
        NotReady, // the camera did not take the set-up, or left a request unanswered kTriggerReadyMs
        Closing,  // the camera is being closed
    };
    // The trigger thread's set-up is over: Ready, its stream runs and its
    // transfers wait, so a trigger now brings a frame; Stopped, a stop came
    // first; NotReady, the camera did not answer the set-up; None, the
    // thread has no set-up (a family without a trigger read-out, whose
    // trigger capture ends at once). Only Ready leaves the thread running.
    void TriggerSetUpDone(TriggerSetUp eResult);
    // Waits until the trigger capture started since the last call of this is
    // ready for a trigger, or until a stop or the close ends it, or a
    // request of the set-up has waited kTriggerReadyMs for the camera (the
    // thread itself gives up at a request that times out), counted in short
    // looks of which each counts for little more than its own length, so
    // that time the machine kept the library's threads from running does
    // not count. The
    // public interface calls it when a control call returns, so a trigger
    // sent after a call that started or restarted a trigger capture is
    // taken, and a start on a camera that does not answer is not reported
    // as done. NotReady may leave the thread in its set-up: the caller stops
    // it.
    TriggerSetUp AwaitTriggerSetUp();
    // How long a request of a trigger capture's set-up may wait for the
    // camera before the start gives up: a camera answers in milliseconds,
    // and a vendor request times out sooner (0.2 or 0.5 s); this bounds the
    // device reset, which has no time-out of its own.
    static constexpr unsigned int kTriggerReadyMs = 1000;
    // The capture tag after tag (never 0 nor CIRBUF_CURRENT_TAG).
    static unsigned int NextStreamTag(unsigned int tag);
    // Ends every wait for a frame of the ring, now and later, and makes every
    // later read find none: the camera closes. Takes no lock of the camera
    // slot, so the public interface can call it to free the image lock
    // before it closes the camera; CloseCamera calls it too.
    void ShutImageReaders();
    // The close begins: every public call for the camera, under way or to
    // come, is cut short (CCameraFX3::CallScope), and those waiting for the
    // capture lock give their wait up now.
    void CutCalls();
    // Takes mtxCapture for a capture operation: false, not taken, when the
    // running public call is cut short by the close (before or during the
    // wait); the operation then does nothing.
    bool LockCapture();
    bool StartAutoControlThr();
    void StopAutoControlThr();
    bool ReConnectCamera();
    bool StartSensorCLK();
    bool StopSensorCLK();
    bool SetTransferCount(int bytes);
    // Enters or leaves the FPGA-timed long-exposure mode (wait and trigger mode
    // bits, bLongExpMode) for the model's SetExp. Leaving keeps the FPGA trigger
    // mode that the current camera mode needs (on in every trigger mode).
    // Returns the result of the last FPGA write; nothing is sent when the mode
    // is already the one asked for. pszMark starts the two log lines.
    // Entering writes the wait mode, then the trigger mode on; leaving the
    // trigger mode, then the wait mode off.
    bool SetLongExpMode(bool on, const char* pszMark = "");
    // The same with the wait mode's value (bWaitMode, on entering and on
    // leaving alike) and, on leaving, the wait mode written first
    // (bWaitFirstOnExit) and the log line written after the two writes
    // (bLogLastOnExit; else before them). With bLowPower the FPGA's low power
    // follows the mode: on once the mode is entered, before the log line;
    // off first on leaving.
    bool SetLongExpMode(bool on, const char* pszMark, bool bWaitMode, bool bWaitFirstOnExit,
                        bool bLogLastOnExit = false, bool bLowPower = false);

    // =======================================================================
    // Camera modes and trigger outputs (CameraBase.cpp)
    // =======================================================================

    void CameraModeCheck();                            // capabilities from the board type
    bool GetCameraSupportedMode(_EKR_SUPPORTED_MODE* modes);
    int SetCameraMode(CAM_MODE mode);                  // EKR_ERROR_CODE value
    bool SelectCameraMode(CAM_MODE mode);              // the FPGA programming of a mode
    int SetTrigOutPinConf(Trig_Output_Pin pin, bool activeHigh, long delay, long duration);
    int GetTrigOutPinConf(Trig_Output_Pin pin, EKR_BOOL* activeHigh, long* delay, long* duration);
    bool TellFpgaUsbHostType(bool usb3);
    bool TellFpgaCaptureMode(bool snap);

    // =======================================================================
    // Controls and camera properties (CameraBaseControls.cpp)
    // =======================================================================

    bool GetCtrllCaps(EKR_CONTROL_TYPE type, _EKR_CONTROL_CAPS* caps);
    bool GetControlCaps(int index, _EKR_CONTROL_CAPS* caps);
    int GetNumOfControls();                            // rebuilds iCtrlList
    bool IsAvailable(Control_TYPE type);
    EKR_CONTROL_TYPE ControlConv(Control_TYPE type);
    long GetValue(Control_TYPE type, bool* isAuto);
    bool IsAutoSupported(Control_TYPE type);
    long GetMin(Control_TYPE type);
    long GetMax(Control_TYPE type);
    bool IsImgTypeSupported(EKR_IMG_TYPE type);
    void SetAutoPara(int maxGain, int maxExpMs, int targetBrightness);
    void GetAutoPara(int* maxGain, int* maxExpMs, int* targetBrightness);
    void GetCameraProperty(_EKR_CAMERA_INFO* info);

    // =======================================================================
    // Auto exposure, gain and white balance (CameraBaseAuto.cpp)
    // =======================================================================

    void AutoExpGain(unsigned char* frame);
    void AutoWhiBal(unsigned char* frame);
    void AutoWB_RAW(unsigned char* frame);
    // Body of thrAutoControl (a ThreadFunc); camera is the CCameraBase.
    static void SetGainExpFunc(std::atomic<bool>* run, void* camera);
    // The capture thread calls this with each video frame it has handed to
    // the ring (bytes as the camera sent them): when the auto-control thread
    // has asked for a frame, the frame is copied for its next step. Never
    // waits; at most one copy per step.
    void KeepAutoFrame(const unsigned char* frame, size_t bytes);

    // =======================================================================
    // GPS time and position (CameraBaseGPS.cpp)
    // =======================================================================

    bool GPSCheck();
    int GPSVer();
    int GPSSetLine(int which, int line);
    int GPSGetLine(int which, int& line);
    int GPSGetData(_EKR_GPS_DATA* start, _EKR_GPS_DATA* end);
    // Decodes the GPS data of a frame just delivered into frame (len bytes long;
    // the version-0 record needs the first 56 bytes).
    void ParseGPSData(unsigned char* frame, int len, _EKR_GPS_DATA* data);
    int ParseGPSData_Ver0(unsigned char* frame, _EKR_GPS_DATA* data);
    int ParseGPSData_Ver1(_EKR_GPS_DATA* start, _EKR_GPS_DATA* end);
    int ReadGPSDataFromFPGA_Ver1(int which, _EKR_GPS_DATA* data);
    int ParseGPSData_Ver1_SingleLine(unsigned char* block, _EKR_GPS_DATA* data, bool isStart);
    _EKR_DATE_TIME DateTimeAdd(_EKR_DATE_TIME dt, long long us);

    // =======================================================================
    // Board peripherals and guiding (CameraBasePeriph.cpp)
    // =======================================================================

    float GetSensorTemp();                             // by iTempSensorType; stores fTemperature
    float GetTMP100Temp();
    float GetTMP451Temp();
    float GetAD7142Temp();
    float GetADC081Temp();
    float CalculTempuature(int adc, int rRefKOhm);            // 12-bit reading
    float CalculTempuature(unsigned char adc, int rRefKOhm);  // 8-bit reading
    float RemedyTemp(float measured);
    float GetADS1014ADC();
    bool GetMonoBin();
    void SetMonoBin(bool on);
    bool GetSerialNumber(_EKR_ID* id);
    bool PulseGuideOn(GuideD direction);
    bool PulseGuideOff(GuideD direction);
    bool pulseGuide(GuideD direction, int ms);

    // =======================================================================
    // Dark frame (CameraBaseDark.cpp) and hot-pixel correction (CameraBaseHPC.cpp)
    // =======================================================================

    // Dark files are 8-bit grey BMPs of the whole sensor, row 0 first, each row
    // padded to 4 bytes. Paths of 256 bytes or more are refused.
    bool CreateBMP(int w, int h, unsigned char* data, const char* path);  // false: nothing (complete) written
    bool SaveBMPToFile(const char* path);              // false without a dark or when the write fails
    int LoadBMPFromFile(const char* path);             // 1 loaded, 0 bad format, 6 cannot open / bad path, 7 wrong size
    void UsingDark(bool on);
    int GettingDark(bool on, unsigned long long unused);
    void DoGetDark();
    void AdjustDarkBuff();
    void SubtractDark();
    bool SetHPCStates(bool on);
    bool MakeHPCMapFull(); // allocates pHPCMapFull at its first use
    bool LoadHPCTable();
    bool SaveHPCTable();
    bool IsHPCChange();
    void AdjustHPCTable();
    // Repairs the frame in pImgBuf: 16-bit samples when is16 (the read-out
    // passes its format's flag); without it, as the camera's output is set now.
    void HandleHotPixels(bool is16);
    void HandleHotPixels();
    void DeNoiseHPC(int col, int row, unsigned int pos, bool is16);
    unsigned int GetSuitableReplacePos(int k, unsigned int* list, int e, int w, int h, bool nearEnd);
    // Hardware-bin helpers of the dark and hot-pixel maps: the factor b (iBin,
    // but 2 when the sensor bins 2 of a bin 4), and the offset of one slot of
    // pHardBinOffsetTable (axis 0 column, 1 row) for iBin, HARD_BIN_NO_OFFSET
    // when the slot has none.
    int HardBinFactor() const;
    int HardBinOffset(int slot, int axis) const;
    int HardBinOffset(int slot, int axis, int bin) const; // for that bin
    // The current region as the dark and hot-pixel maps see it: iCols x iRows
    // sensor pixels from (iStartX, iStartY), mapped to iW x iH cells (the
    // region itself, or with a hardware bin iWidth x iHeight, doubled per axis
    // for bin 4). False when the cells are none or more than the sensor has.
    struct RegionMap {
        int iCols, iRows, iW, iH;
        bool bHardBin;
    };
    bool GetRegionMap(RegionMap& m);

    // =======================================================================
    // Camera flash records (CameraBaseFlash.cpp)
    // =======================================================================

    bool ReadSPI(unsigned char* dst, int offset, int len);
    bool WriteSPI(unsigned char* src, int offset, int len);
    bool GetIDFromSPI(_EKR_ID* id);
    bool SetIDToSPI(_EKR_ID id);
    // The record, or null; *outLen its length.
    FrameMemory Compress(unsigned char* src, int len, int* outLen, bool isHPC);
    // The decoded content, or null.
    FrameMemory Uncompress(unsigned char* rec, int recLen, bool isHPC);
    bool CompressAndWriteIntoFLASH(unsigned char* src, unsigned int len, bool isHPC);
    bool ReadFromFLAHAndUnCompress(unsigned char* dst, unsigned int len, bool isHPC);

    // =======================================================================
    // Time stamp overlay (CameraBaseTimeMark.cpp)
    // =======================================================================

    // Burns local date and time into a delivered IMAGE_8BIT or IMAGE_RGB24 image
    // of width x height pixels; draws nothing that would fall outside it.
    void AddTimeMark(unsigned char* buf, int width, int height, IMAGE_TYPE type);

    // =======================================================================
    // Settings file (CameraBase.cpp)
    // =======================================================================

    void InitSubKey();                                 // pszRegSubKey = "software\<short name>"
    void SaveSetting();
    // Loads the saved values (at the end of every model constructor); clamps them
    // to each control's range and clears flags the model cannot honour.
    void LoadSetting();

    // =======================================================================
    // Debug log switches (CameraBase.cpp)
    // =======================================================================

    // DbgPrint with the camera's stored product ID (iCameraPID) as camera number.
    void DbgPrint2(const char* func, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool EnableDebugLog(EKR_BOOL on);
    bool GetDebugLogIsEnabled(EKR_BOOL* on);
    bool EKRGetDebugLogPath(char* path);               // path: 256 bytes

    // ---- Helpers of the controls, auto-control, GPS and peripheral files ----
    struct ControlDesc;                                // one row of the control table
    static const ControlDesc* FindControl(int type);   // null for a type outside 0..28
    bool HighSpeedOffered();                           // list condition of HighSpeedMode
    int SetExposureControl(long us, bool bAuto);       // the Exposure control's setter
    float GainFactor() const;                          // amplification at iGain
    // Raw frame of the current geometry: width and height in samples; false
    // when it cannot be measured (no buffers, or larger than a frame buffer).
    bool RawFrameGeometry(int& w, int& h, int& bytesPerSample);
    // The auto-control thread's side of its frame: the copy when it is ready
    // (else null), and the request for the next one.
    unsigned char* TakeAutoFrame();
    void WantAutoFrame();
    // Bytes of each frame-sized buffer (pImgBuf, pXferBuf, a ring slot); 0 before InitVariable.
    size_t FrameBufferBytes() const { return uBufBytes; }
    float ThermistorTemp(float kOhm);                  // table lookup, fLastThermTemp outside
    // Model attribute: the fastest plausible change of the sensor temperature,
    // degrees Celsius per second; the cooled layer ignores readings that move
    // faster (the 844 family's thermometer is slow: 0.11).
    float fTempRateLimit = 2.0f;
    // ---- end of helpers ----

    // =======================================================================
    // Members, in declared order. "model" marks values the model constructor
    // sets; the defaults are those of the CCameraBase constructor.
    // =======================================================================

    // --- Identity and geometry ---
    // (pszDevicePath, the USB port path of the camera, is the transport's: CCameraFX3.)
    int iWidth = 0;                       // output width after binning (model: max width)
    int iMaxWidth = 0;                    // sensor width (model); sizes every per-camera buffer
    int iHeight = 0;                      // output height after binning
    int iMaxHeight = 0;                   // sensor height (model)
    int iBin = 1;                         // current bin factor
    std::atomic<unsigned long long> lExposure{0};  // exposure, microseconds (model SetExp)
    int iExpLines = 0;                    // exposure in sensor lines (model SetExp)
    std::atomic<bool> bLongExpMode{false};// FPGA-timed long exposure active
    std::atomic<bool> bSnap{false};       // current or last capture is a single exposure
    int iVideoWaitMs = 0;                 // wait of the EKRGetVideoData call under way (image lock)
    // Capture tag of the current (or last) capture: its frames carry it in
    // the ring. Every single exposure gets a new one, and so does a video,
    // unless it follows a video of the same FrameFormat (a restart around a
    // change that keeps the image serves the reads waiting across it).
    // Written under mtxUsb and mtxFrameView, with streamFormat.
    std::atomic<unsigned int> uiStreamTag{0};
    FrameFormat streamFormat;             // format of the frames tagged uiStreamTag (mtxFrameView)
    // The format image reads are sized for: set by EKRSetROIFormat and by
    // every start (mtxFrameView). A read takes frames only while it is
    // streamFormat (a single exposure goes on across a set).
    FrameFormat setFormat;
    // What an image read takes of the camera's state without the register
    // lock, which calls hold across requests to the camera: uiStreamTag,
    // streamFormat and setFormat (with the public interface's record of
    // the image size), the flips, mono bin and gamma. Their writers take it
    // after mtxUsb and hold it for no request; the
    // ring's lock may be taken under it, nothing else.
    mutable CMutex mtxFrameView;
    std::atomic<unsigned int> uiReaderTag{0}; // tag the image getter under way reads (image lock)
    std::atomic<bool> bCapturePaused{false}; // video stopped by PauseCapture, not yet restarted
    // capture stopped by PauseCapture, to be started again: a pause under way
    // until RestartCapture or EndCapturePause ends it
    std::atomic<bool> bRestartDue{false};
    // a stop came during that pause: nothing starts again (mtxCapture)
    bool bPauseStopped = false;
    std::atomic<int> iStopsUnderWay{0};      // StopCapture calls begun and not yet returned
    bool bRestartSnap = false;               // and it was a single exposure (mtxCapture)
    // and that exposure had its image: it starts again only if the frames'
    // format is no longer pausedFormat (mtxCapture)
    bool bRestartOnNewFormat = false;
    FrameFormat pausedFormat;                // streamFormat when the capture was paused (mtxFrameView)
    std::atomic<bool> bBuffersMade{false};     // InitVariable made the ring and the frame buffers
    // The trigger capture's set-up, guarded by mtxSetUp: a trigger capture
    // was started whose set-up no call has waited for yet (bSetUpUnawaited,
    // which AwaitTriggerSetUp clears); its thread is still in its set-up
    // (bSettingUp); and how the set-up ended (eSetUpResult).
    bool bSetUpUnawaited = false;
    bool bSetUpRestarts = false; // and RestartCapture started it, for a change
    bool bSettingUp = false;
    TriggerSetUp eSetUpResult = TriggerSetUp::NotReady;
    bool bReadersShut = false;            // the camera closes: no wait for the trigger capture (mtxSetUp)
    std::mutex mtxSetUp;
    std::condition_variable condSetUp;
    bool bSensorClkStopped = false;       // sensor clock stopped
    std::atomic<bool> bHardwareBin{false};// hardware binning selected
    int iGain = 0;                        // gain in model units
    int iGamma = 0;                       // gamma 1..100, 50 neutral (model: 50; mtxFrameView)
    int iBrightness = 0;                  // offset (black level)
    int iOpenIndex = 0;                   // 1-based instance number given to OpenCamera
    int iCMOSClk = 0;                     // sensor clock, kHz (model)
    bool bOutput16Bits = false;           // 16-bit data path active
    bool bHighSpeed = false;              // high-speed read-out mode
    bool bRawOutput = false;              // 8-bit output is the raw mosaic (RAW8, not Y8)
    unsigned short usPkg = 0;             // FPGA line length in sensor clock units (model)
    int iFrameTimeUs = 0;                 // sensor frame time, microseconds (model)
    int iXferTimeUs = 0;                  // USB transfer time of one frame, microseconds (model)
    int iFPSPerc = 0;                     // USB bandwidth percentage (control "BandWidth")
    std::atomic<bool> bAutoFPS{false};    // automatic bandwidth lowering
    bool bFlipRow = false;                // mirror rows (control "Flip" bit 0; mtxFrameView)
    bool bFlipColumn = false;             // swap rows top to bottom (control "Flip" bit 1; mtxFrameView)
    int iWB_R = 0;                        // white balance red (model)
    int iWB_B = 0;                        // white balance blue (model)
    int iPattern = 0;                     // pattern adjustment value
    std::atomic<bool> bAutoExp{false};    // automatic exposure on
    std::atomic<bool> bAutoGain{false};   // automatic gain on
    std::atomic<bool> bAutoWB{false};     // automatic white balance on
    bool bTimeMark = false;               // GetImage draws the time stamp (no call switches it on)
    int iStartX = 0;                      // region start, sensor pixels
    int iStartY = 0;
    bool bAutoBL = false;                 // automatic black level (two model families)
    bool bAutoBLActive = false;
    signed char cEE = 0;                  // manual black-level offsets per pixel phase
    signed char cOO = 0;
    signed char cEO = 0;
    signed char cOE = 0;
    IMAGE_TYPE iImageType = IMAGE_8BIT;   // current output format
    int iAutoGainMax = 50;                // highest gain for auto exposure
    int iAutoExpMaxMs = 30000;            // longest exposure for auto exposure, ms
    int iDestBrightness = 100;            // target brightness of auto exposure
    bool bUSB3Host = false;               // device is on a USB 3 host port
    std::atomic<bool> bHPC{false};        // hot-pixel correction on
    std::atomic<bool> bCutDark{false};    // dark subtraction on
    char szBMPPath[256] = {};             // path of the dark-frame file
    std::atomic<int> iExpStatus{EKR_EXP_IDLE};     // published exposure state
    std::atomic<int> iCaptureStatus{EKR_EXP_IDLE}; // the running capture thread's view

    // --- Cooling, temperature and reference values ---
    float fCoolPowerPctg = 0;             // cooler power percent
    std::atomic<bool> bCoolerOn{false};   // cooler regulation on
    float fTemperature = 0;               // last sensor temperature, degrees Celsius
    int iHumidity = 0;                    // last relative humidity
    int iTargetTemp = 0;                  // cooler set point, degrees Celsius
    int iOverCLKPerc = 0;                 // over-clock percent
    float fMaxDataRate = 0;               // data rate at the current settings (model)
    float fMaxFPS = 0;                    // frame rate at the current settings (model)
    bool bUSB3Camera = false;             // the camera is a USB 3 device (model)
    float fElecPerADU = 0;                // electrons per ADU at gain 0 (model)
    int iOffsetLowGain = -1;              // reference offsets and gains (model)
    int iOffsetUnityGain = -1;
    int iLowGain = -1;
    int iUnityGain = -1;
    bool bHardBinSum = false;             // hardware binning sums rather than averages (model)
    int iHighGain = -1;
    int iOffsetHighGain = -1;
    bool bMonoBin = false;                // colour camera bins each 2x2 cell to one grey value (mtxFrameView)
    bool bDebugPrint = false;             // debug log requested for this camera
    bool bDDREnable = false;              // FPGA frame buffer in use (model)
    int iTempSensorType = TEMP_SENSOR_TMP100;  // which thermometer is read (model)
    int iCoolerCtrlType = 0;              // cooler power: 1 FPGA register, 0 vendor request (model)
    bool bFPGABin = false;                // the FPGA bins the frame itself (no model sets it)

    // --- Trigger, identity and capabilities ---
    std::atomic<int> iCamMode{EKR_CAM_MODE_FREE_RUN};  // current camera mode (CAM_MODE)
    bool bTrigOutAHigh = true;            // trigger output A active high
    bool bTrigOutBHigh = true;            // trigger output B active high
    long lTrigOutADelay = 0;              // trigger output delays and durations (FPGA units)
    long lTrigOutADuration = 0;
    long lTrigOutBDelay = 0;
    long lTrigOutBDuration = 0;
    unsigned char ucLibusbLogLevel = 0;   // libusb debug level set at open
    int iPID = 0;                         // the model's USB product ID (model)
    int iVID = 0;                         // the maker's USB vendor ID (model)
    const char* pszCameraName = "";       // full model name with the brand word (model)
    const char* pszShortName = "";        // model name without the brand word; settings key (model)
    double dPixelSize = 0;                // pixel size, micrometres (model)
    int iBitDepth = 0;                    // ADC bit depth (model)
    int iBayerPattern = EKR_BAYER_RGGB;   // colour-filter layout, BayerPattern (model)
    char szSupportedBins[16] = {1, 0};    // zero-terminated bin list; model constructors append
    bool bCtrlGain = false;               // controls offered (model)
    bool bCtrlExposure = false;
    bool bCtrlGamma = false;
    bool bCtrlOffset = false;
    bool bCtrlBandwidth = false;
    bool bCtrlWB_R = false;
    bool bCtrlWB_B = false;
    bool bSupportRAW8 = false;            // image types offered (model)
    bool bSupportRGB24 = false;
    bool bSupportY8 = false;
    bool bSupportRAW16 = false;
    bool bCtrlBandwidthAuto = false;      // bandwidth has an automatic mode (model)
    bool bIsColor = false;                // colour sensor (model)
    bool bCtrlOverCLK = false;
    bool bCtrlTemperature = false;
    bool bCtrlHardwareBin = false;
    bool bCtrlHighSpeed = false;
    bool bCanHardwareBin = false;         // the model can run the mode, with or without a control (model):
    bool bCanHighSpeed = false;           //   a saved flag for it is kept
    bool bIsCooler = false;               // set by CCameraCool
    bool bCtrlPatternAdjust = false;
    bool bCtrlAntiDewHeater = false;
    bool bST4Port = false;                // guide port present (model)
    bool bIsTriggerCam = false;           // trigger modes exist (read at open)
    bool bTrigEdgeModes = false;          // modes 1..3
    bool bTrigLevelModes = false;         // modes 4..6
    int iGainDefault = 0, iGainMax = 0, iGainMin = 0;           // limits (model)
    int iExpDefault = 0, iExpMax = 0, iExpMin = 0;              // microseconds
    int iGammaDefault = 0, iGammaMax = 0, iGammaMin = 0;
    int iWB_RDefault = 0, iWB_BDefault = 0, iWBMax = 0, iWBMin = 0;
    int iOffsetDefault = 0, iOffsetMax = 0, iOffsetMin = 0;
    int iBandwidthMin = 0, iBandwidthMax = 0;                   // percent
    int iPatternMax = 0, iPatternMin = 0;
    int iHeaterType = 0;                  // anti-dew heater kind (model)

    // --- Model behaviour flags. Code branches on these, never on model names or
    // product IDs; the model constructors that need them set them. ---
    bool bPiecewiseGainFactor = false;    // electrons per ADU use the stepped gain factor (818 family)
    bool bSample16HighInByte0 = false;    // 16-bit frames carry the high bits in byte 0 (auto exposure reads it)
    bool bHighSpeedByBoard = false;       // high-speed control offered when FPGA_REG_BOARD reads 6 (834 Pro)
    bool bFanAdjustAlways = false;        // fan, LED and hub controls whatever the board type (817 Duo)
    bool bHPCRoundedHardBin = false;      // rounded hot-pixel mapping in hardware bin (826MM)
    bool bTellCaptureMode = false;        // StartCapture tells the FPGA the capture mode (839MM Pro, 841MM Pro)

    // --- Image processing, dark frame and hot pixels ---
    unsigned char ucGammaLUT8[256] = {};  // 8-bit gamma table
    std::unique_ptr<unsigned short[]> pGammaLUT16;// 16-bit gamma table, 65536 entries, owned
    int iHPCCount = 0;                    // entries of pHPCList
    std::unique_ptr<unsigned int[]> pHPCList; // region indices of hot pixels, owned
    CMutex mtxDarkHotList;                // guards pDarkHotList, iDarkHotCount
    CMutex mtxHPCList;                    // guards pHPCList, iHPCCount, pHotRows, pHotCols, pHPCMapROI
    CMutex mtxDarkAccum;                  // guards pDarkAccum
    CMutex mtxDarkFrame;                  // guards pDarkROI, its size, iDarkMean
    FrameMemory pHPCMapFull; // hot-pixel map of the sensor, one byte a pixel, owned (made at first load)
    FrameMemory pHPCMapROI; // hot-pixel map of the region, iHPCWidth x iHPCHeight, owned
    std::unique_ptr<int[]> pHotRows; // hot-line flags of the region, owned
    std::unique_ptr<int[]> pHotCols;
    bool bHPCSnapHardBin = false;         // geometry of the last hot-pixel table build
    bool bHPCForceRebuild = true;
    int iHPCSnapBin = 0;
    int iHPCSnapWidth = 0;
    int iHPCSnapHeight = 0;
    int iHPCSnapStartX = -1;
    int iHPCSnapStartY = -1;
    FrameMemory pDarkAccum; // full-frame dark, owned
    FrameMemory pDarkROI; // dark of the current region, owned
    int iDarkWidth = 0;                   // geometry of the region dark
    int iDarkHeight = 0;
    int iHPCWidth = 0;                    // geometry of the region hot-pixel map
    int iHPCHeight = 0;
    float fLastThermTemp = 0;             // last valid thermistor temperature
    std::atomic<bool> bGetDark{false};    // dark accumulation requested
    int iDarkFrames = 1;                  // frames to average for a dark
    int iDarkFrameCount = 0;              // frames accumulated
    int iDarkMean = 0;                    // mean of the region dark
    int iDarkHotCount = 0;                // entries of pDarkHotList
    std::unique_ptr<unsigned int[]> pDarkHotList; // dark hot-pixel indices, owned

    // --- Capture machinery ---
    std::atomic<int> iDropFrames{0};      // frames lost since the capture thread started
    FrameMemory pImgBuf; // work buffer of GetImage, 2 x W x H bytes, owned
    std::unique_ptr<CirBuf> pCirBuf; // two-slot frame ring, owned
    FrameMemory pXferBuf; // USB transfer buffer of the capture thread, 2 x W x H, owned
    int iFPSPercUSB3Default = 0;          // bandwidth percentage used on a USB 3 host (model)
    int iCtrlList[64] = {};               // control types offered, in list order
    int iCtrlCount = 0;                   // entries of iCtrlList
    int iPrevStartX = -1;                 // last applied region of two model families
    int iPrevStartY = -1;
    int iPrevWidth = -1;
    int iPrevHeight = -1;
    int iPrevBin = -1;
    int iPrevHardBin = -1;
    int iLastExpSet = -1;                 // last exposure passed on by SetControlValue
    bool bLastExpAuto = false;            // its auto flag
    int iBusModeBits = 0x21;              // 0x21 on a USB 3 host, 0x61 on USB 2
    ThreadCtrl thrCapture;                // capture thread, body = the model's WorkingFunc
    ThreadCtrl thrTrigger;                // trigger thread, body = the model's TriggerFunc
    std::unique_ptr<char[]> pszRegSubKey; // settings key, 256 bytes, owned
    std::unique_ptr<signed char[]> pHardBinOffsetTable; // 80 bytes, owned, HARD_BIN_NO_OFFSET = no offset
    CAlgorithm m_Algorithm;               // image algorithms
    // Guards what the read-out converts with and the setters replace:
    // m_Algorithm's white-balance tables and Bayer layout, and the gamma
    // tables. Taken after mtxUsb when both are held; never held while
    // another lock of the camera is taken.
    CMutex mtxPixelTables;
    int iThermMaxTemp = THERM_TABLE_MAX_TEMP;  // range of the thermistor table
    int iThermMinTemp = THERM_TABLE_MIN_TEMP;
    std::atomic<int> iAutoExpCeilingUs{0};// auto control works only below this exposure and frame time
    ThreadCtrl thrAutoControl;            // auto exposure, gain and white-balance thread
    // The auto-control thread's frame: IDLE, WANTED (the next frame handed to
    // the ring is copied), FILLING (being copied), READY (the thread reads it).
    enum AutoFrameState { AUTO_FRAME_IDLE, AUTO_FRAME_WANTED, AUTO_FRAME_FILLING, AUTO_FRAME_READY };
    std::atomic<int> iAutoFrameState{AUTO_FRAME_IDLE};
    FrameMemory pAutoFrame; // FrameBufferBytes(), made at the first request, owned
    // Serialises starts, stops, pauses, restarts, InitVariable and the camera
    // mode switch; a public call cut short by the close gives its wait up
    // (LockCapture).
    CSlotMutex mtxCapture;

private:
    // Stops the capture and trigger threads and waits for them (the caller
    // holds mtxCapture); the settings are saved first at the end of a video.
    // False when the device was closed under a running thread.
    bool StopThreads();
    // Ends a pause for good (the caller holds mtxCapture): no restart is due
    // any more, and a paused video's end is done now (EndVideoPause); true
    // when a video was paused.
    bool DropPause();
    // A paused video's end, done now (the caller holds mtxCapture); true
    // when a video was paused.
    bool EndVideoPause();
    // Whether capture runs (or ran) as the trigger capture of a trigger mode,
    // whose frames stay to be read after it ends.
    bool TriggerCapture() const;

    // The value clamped to the range of a control (EKR_CONTROL_TYPE), or
    // unchanged for -1 or a control without limits.
    long long ClampToControl(int control, long long value);

    size_t uBufBytes = 0;                 // bytes of each frame-sized buffer, once allocated
};

#endif // EKR_CAMERABASE_H
