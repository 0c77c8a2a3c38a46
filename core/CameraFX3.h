// CCameraFX3: the USB transport of one camera and the root of every camera object.
//
// It owns the camera's private libusb context and device handle, and the port path
// that every open of the object goes back to, and is the only way the rest of the
// library speaks to the camera's USB controller:
//   - vendor control requests (SendCMD and the register accessors built on it),
//   - the FPGA register map (single bits through shadow bytes, multi-byte values
//     between writes of 1 and 0 to the update-hold register),
//   - bulk frame transfers (the streaming set and the trigger set),
//   - controller firmware download and SPI flash (CameraFX3Flash.cpp).
//
// Locking: mtxUsb is a recursive mutex around every control transfer, endpoint clear,
// device reset and close. A read-modify-write of a register and every hold-bracketed
// multi-byte FPGA value keep mtxUsb for the whole sequence, so the application,
// capture, auto-control and cooler threads of one camera never interleave inside one.
// Bulk transfers do not take mtxUsb; their sets belong to the one capture or trigger
// thread that runs them.
//
// Files: CameraFX3.cpp (life, vendor requests, versions, endpoint and device),
// CameraFX3FPGA.cpp (FPGA register map), CameraFX3Xfer.cpp (bulk transfer engine),
// CameraFX3Flash.cpp (firmware download and SPI flash).
#ifndef CAMERAFX3_H
#define CAMERAFX3_H

#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <libusb.h>

#include "Mutex.h"
#include "linuxstubs.h"
#include "CameraFX3Flash.h"

// ---------------------------------------------------------------------------
// Vendor requests (bRequest codes). "in" requests are device to host (0xC0),
// all others host to device (0x40).
enum VENDOR_REQUEST : unsigned char {
    REQ_READ_HUMIDITY = 0x85,     // in, wValue 0xF5, 2 bytes little-endian
    REQ_FW_LOAD = 0xA0,           // controller's built-in loader (RAM address in wValue/wIndex)
    REQ_SENSOR_CLK_24 = 0xA3,     // short
    REQ_SENSOR_CLK_48 = 0xA4,     // short
    REQ_WRITE_REG16 = 0xA6,       // wValue register, wIndex 16-bit value
    REQ_READ_REG16 = 0xA7,        // in, 2 bytes big-endian
    REQ_START_STREAM = 0xA9,      // short
    REQ_EEPROM_RW = 0xA9,         // same code, served only by the USB 2.0 EEPROM loader
    REQ_STOP_STREAM = 0xAA,       // short
    REQ_OUTPUT_8BIT = 0xAB,       // short
    REQ_OUTPUT_16BIT = 0xAC,      // short
    REQ_GET_FW_VERSION = 0xAD,    // in, 2 bytes: 'V', version
    REQ_SENSOR_CLK_STOP = 0xAE,   // short
    REQ_SENSOR_CLK_START = 0xAF,  // short
    REQ_GUIDE_ON = 0xB0,          // wValue guide direction 0..3
    REQ_GUIDE_OFF = 0xB1,         // wValue guide direction 0..3
    REQ_SET_COOLER_DAC = 0xB2,    // wValue DAC code
    REQ_READ_TEMP = 0xB3,         // in, 2 bytes
    REQ_GET_USB3_HOST = 0xB4,     // in, 1 byte: 1 = USB 3 host port
    REQ_SET_XFER_COUNT = 0xB5,    // wValue count >> 16, wIndex count & 0xFFFF
    REQ_WRITE_REG8 = 0xB6,        // wValue register, wIndex 8-bit value
    REQ_READ_REG8 = 0xB7,         // in, 1 byte
    REQ_I2C_EEPROM_WRITE = 0xBA,  // FX3 boot loader
    REQ_I2C_EEPROM_READ = 0xBB,   // FX3 boot loader, in
    REQ_READ_FPGA = 0xBC,         // in, wValue register, 1 byte
    REQ_WRITE_FPGA = 0xBD,        // wValue register, wIndex value
    REQ_GPIF_32BIT = 0xBE,        // wValue 0 or 1
    REQ_SPI_FLASH_WRITE = 0xC2,   // wIndex byte address >> 8
    REQ_SPI_FLASH_READ = 0xC3,    // in, wIndex byte address >> 8
    REQ_SPI_FLASH_ERASE = 0xC4,   // out wValue 1 (erase), then in wValue 0 (poll)
    REQ_READ_ADC_TEMP = 0xC7,     // in, 2 bytes
    REQ_GET_SERIAL = 0xC8,        // in, 8 bytes
    REQ_READ_ADS1014 = 0xE9,      // in, 2 bytes
    REQ_GET_GPIF_STATUS = 0xFD,   // in, 1 byte
};

// Control transfer time-outs: the short form (no data) and the long form.
constexpr unsigned int USB_TIMEOUT_SHORT_MS = 200;
constexpr unsigned int USB_TIMEOUT_LONG_MS = 500;

// ---------------------------------------------------------------------------
// FPGA register map (8-bit registers; multi-byte values little-endian, lowest
// address = least significant byte).
enum FPGA_REG : unsigned short {
    FPGA_REG_CTRL = 0x00,            // bit 0 run, bits 2..1 LVDS lanes, 4 stop, 5 master, 6 wait mode, 7 trigger mode
    FPGA_REG_HOLD = 0x01,            // update hold around multi-byte values (older boards: output format)
    FPGA_REG_HBLK = 0x02,            // 16 bit horizontal blanking
    FPGA_REG_WIDTH = 0x04,           // 16 bit image width
    FPGA_REG_VBLK = 0x06,            // 16 bit vertical blanking
    FPGA_REG_HEIGHT = 0x08,          // 16 bit image height
    FPGA_REG_FORMAT = 0x0A,          // bit 0 ADC width, 1 pattern select (clear = on), 4 16-bit out, 5 DDR multi-frame, 6 DDR bypass
    FPGA_REG_SENSOR_IF = 0x0B,       // bit 0 trigger signal, 4 XHS stop, 7 sensor reset
    FPGA_REG_GAIN = 0x0C,            // 4 channel gains 0x0C..0x0F, 128 = unity
    FPGA_REG_VMAX = 0x10,            // 24 bit frame length in lines
    FPGA_REG_HMAX = 0x13,            // 16 bit line length
    FPGA_REG_EXPOSURE = 0x15,        // 24 bit exposure counter
    FPGA_REG_BUFFER = 0x18,          // bit 0 resend held frame; 0x80 re-initialises the DDR
    FPGA_REG_POWER = 0x19,           // bit 0 low power, 6 heater on, 7 fan off
    FPGA_REG_1A = 0x1A,
    FPGA_REG_BOARD = 0x1C,           // main board type
    FPGA_REG_VERSION = 0x1D,         // 0x1D..0x21 model and version, layout by board type
    FPGA_REG_EXT_IO = 0x22,
    FPGA_REG_STATUS = 0x23,          // bit 0 DDR ready, bit 2 a frame is held in the DDR
    FPGA_REG_BANDWIDTH = 0x24,       // 16 bit USB bandwidth gap
    FPGA_REG_COOLER_POWER = 0x26,
    FPGA_REG_BIN = 0x27,             // bits 1..0 bin mode, bit 7 bin type
    FPGA_REG_TRIG_IN = 0x28,         // bit 0 source, 1 exposure, 2 soft mode, 4 type, 5 valid level
    FPGA_REG_SYNC_OUT = 0x29,        // bit 0/1 output A/B enable, bit 4/5 output A/B polarity
    FPGA_REG_HEATER_POWER = 0x2A,
    FPGA_REG_TRIG_EXP_TIME = 0x2C,   // 32 bit
    FPGA_REG_SYNC_A_DELAY = 0x30,    // 32 bit
    FPGA_REG_SYNC_A_KEEP = 0x34,     // 32 bit
    FPGA_REG_SYNC_B_DELAY = 0x38,    // 32 bit
    FPGA_REG_SYNC_B_KEEP = 0x3C,     // 32 bit
    FPGA_REG_BIN_DATA_LEN = 0x40,    // 32 bit
    FPGA_REG_HOST_MODE = 0x45,       // bit 0 USB 3 host, bit 1 capture mode
    FPGA_REG_GPS_VER = 0x46,
    FPGA_REG_GPS_START_LINE = 0x47,  // 16 bit
    FPGA_REG_GPS_END_LINE = 0x49,    // 16 bit
    FPGA_REG_GPS_START_DATA = 0x50,  // 55 bytes
    FPGA_REG_50 = 0x50,
    FPGA_REG_GPS_END_DATA = 0x90,    // 55 bytes
    FPGA_REG_REAL_EXP = 0xD0,        // 40 bit
    FPGA_REG_FAN_SPEED = 0xFA,
    FPGA_REG_LED = 0xFB,
    FPGA_REG_USB_HUB = 0xFC,
    FPGA_REG_USB_HUB_CMD = 0xFD,
    FPGA_REG_FAN_ADJUST = 0xFE,
};

enum LVDS_CHANNEL { LVDS_CHANNEL_0 = 0, LVDS_CHANNEL_1 = 1, LVDS_CHANNEL_2 = 2, LVDS_CHANNEL_3 = 3, LVDS_CHANNEL_4 = 4 };
enum ADC_BIT { ADC_BIT_LOW = 0, ADC_BIT_HIGH = 1 };
enum FPGA_BIN_MODE { FPGA_BIN_MODE_0 = 0, FPGA_BIN_MODE_1 = 1, FPGA_BIN_MODE_2 = 2, FPGA_BIN_MODE_3 = 3 };

// Values the camera models give the FPGA: the gain of unity of each colour
// channel (FPGA_REG_GAIN and the older boards' gain registers); the pause
// after its reset (FPGAReset or the control register's reset byte) before the
// start-up goes on, ms; and the bandwidth percent at which it adds no gap
// between its packets (SetFPGABandWidth), where no DDR buffer paces frames.
constexpr int FPGA_GAIN_UNITY = 128;
constexpr unsigned int FPGA_RESET_PAUSE_MS = 20;
constexpr float FPGA_NO_GAP_PERCENT = 100.0f;

// The single-bit read-modify-write operations, one row each in the table of
// CameraFX3FPGA.cpp (register, bit, whether "on" sets or clears the bit).
enum FPGA_FLAG {
    FPGA_FLAG_STOP,              // 0x00 bit 4, set = stopped
    FPGA_FLAG_MASTER,            // 0x00 bit 5
    FPGA_FLAG_WAIT_MODE,         // 0x00 bit 6
    FPGA_FLAG_TRIGGER_MODE,      // 0x00 bit 7
    FPGA_FLAG_PATTERN,           // 0x0A bit 1, cleared when on
    FPGA_FLAG_DDR_MULTI_FRAME,   // 0x0A bit 5
    FPGA_FLAG_DDR,               // 0x0A bit 6, cleared when on
    FPGA_FLAG_TRIGGER_SIGNAL,    // 0x0B bit 0
    FPGA_FLAG_XHS_STOP,          // 0x0B bit 4
    FPGA_FLAG_SENSOR_RESET,      // 0x0B bit 7
    FPGA_FLAG_BUF_RELOAD,        // 0x18 bit 0
    FPGA_FLAG_LOW_POWER,         // 0x19 bit 0
    FPGA_FLAG_WARM,              // 0x19 bit 6
    FPGA_FLAG_CFAN,              // 0x19 bit 7, cleared when on
    FPGA_FLAG_TRIG_SOURCE,       // 0x28 bit 0
    FPGA_FLAG_TRIG_EXP,          // 0x28 bit 1, cleared when on
    FPGA_FLAG_TRIG_SOFT_MODE,    // 0x28 bit 2, cleared when on
    FPGA_FLAG_TRIG_TYPE,         // 0x28 bit 4, cleared when on
    FPGA_FLAG_TRIG_VALID_TYPE,   // 0x28 bit 5, cleared when on
    FPGA_FLAG_SYNC_A,            // 0x29 bit 0
    FPGA_FLAG_SYNC_B,            // 0x29 bit 1
    FPGA_FLAG_SYNC_A_LEVEL,      // 0x29 bit 4, cleared when on
    FPGA_FLAG_SYNC_B_LEVEL,      // 0x29 bit 5, cleared when on
    FPGA_FLAG_BIN_TYPE,          // 0x27 bit 7, cleared when on
    FPGA_FLAG_COUNT
};

// The multi-byte values written under the update hold, one row each in the table
// of CameraFX3FPGA.cpp (first register, byte count, clamp range).
enum FPGA_VALUE {
    FPGA_VALUE_HBLK,
    FPGA_VALUE_WIDTH,
    FPGA_VALUE_VBLK,
    FPGA_VALUE_HEIGHT,
    FPGA_VALUE_VMAX,
    FPGA_VALUE_HMAX,
    FPGA_VALUE_BANDWIDTH,
    FPGA_VALUE_TRIG_EXP_TIME,
    FPGA_VALUE_SYNC_A_DELAY,
    FPGA_VALUE_SYNC_A_KEEP,
    FPGA_VALUE_SYNC_B_DELAY,
    FPGA_VALUE_SYNC_B_KEEP,
    FPGA_VALUE_BIN_DATA_LEN,
    FPGA_VALUE_COUNT
};

// Index of each read-modify-write register in ucFPGARegShadow.
enum FPGA_SHADOW {
    FPGA_SHADOW_CTRL = 0,      // 0x00
    FPGA_SHADOW_FORMAT = 1,    // 0x0A
    FPGA_SHADOW_SENSOR_IF = 2, // 0x0B
    FPGA_SHADOW_POWER = 3,     // 0x19
    FPGA_SHADOW_BUFFER = 4,    // 0x18
    FPGA_SHADOW_TRIG_IN = 5,   // 0x28
    FPGA_SHADOW_SYNC_OUT = 6,  // 0x29
    FPGA_SHADOW_BIN = 7,       // 0x27
    FPGA_SHADOW_COUNT = 8
};

// ---------------------------------------------------------------------------
// Bulk transfers.
constexpr int XFER_BLOCK_SIZE = 0x100000;   // 1 MiB per transfer (the last one carries the rest)
constexpr int XFER_QUEUE_LIMIT = 0xC800000; // 200 MiB: the streaming set stays below this in flight
constexpr int XFER_SHORT_SLACK = 512;       // a frame exactly this many bytes short counts as complete
constexpr unsigned char XFER_ENDPOINT = 0x81;      // bulk IN of the USB 3 controller cameras
constexpr unsigned char XFER_ENDPOINT_FX2 = 0x82;  // bulk IN of the USB 2.0 controller cameras

class CCameraFX3 {
public:
    CCameraFX3();
    virtual ~CCameraFX3();
    CCameraFX3(const CCameraFX3&) = delete;
    CCameraFX3& operator=(const CCameraFX3&) = delete;

    // --- Device life -------------------------------------------------------
    void CloseDevice();
    void CameraPID(int pid);
    // Opens this camera's device, selects configuration 1, claims interface 0
    // and marks the object open; false when there is no such device. The device
    // is the one of vid/pid on the port path pszDevicePath, whatever the order
    // in which the context lists the devices. An object without a path (one not
    // opened through the public interface) takes the index-th device of vid/pid
    // (1-based, list order) and keeps its port path, so that every later open
    // (a reconnect, the return of a device re-enumerated after a firmware
    // upload) finds the same port again.
    bool OpenBoundDevice(unsigned short vid, unsigned short pid, unsigned char index);
    // Sets bDeviceGone when a libusb result says the device has gone.
    void NoteNoDevice(int rc);
    // Whether the running thread makes no further request of the camera: a
    // public call the close has cut short (CallCut), or the camera's capture
    // thread told to stop after a request of it went unanswered
    // (CaptureThreadScope); and the note of such a request.
    bool RequestsEnded() const;
    void NoteUnanswered(int rc) const;

    // --- Public calls cut short by a close ----------------------------------
    // A public call for the camera marks the thread it runs on as long as it
    // runs (CallScope). Once the camera's close has begun (CutCalls), such a
    // call sends no further request: each fails at once, without waiting
    // for the register lock either, and the call unwinds without talking to
    // the camera; its other waits that can outlast a request give up too
    // (CallCut; CCameraBase::CutCalls begins it). The camera's own threads and the close itself are no such
    // call: their requests go on.
    class CallScope {
    public:
        explicit CallScope(const CCameraFX3* pCam);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
        // Whether a request or a wait of this call was given up for the close.
        bool Cut() const;

    private:
        const CCameraFX3* pOuterCam; // the call this one runs inside, if any
        bool bOuterCut;
    };
    // True when the running thread is in a public call for this camera and
    // the close has begun; the call then counts as cut short.
    bool CallCut() const;

    // --- A capture thread told to stop on a camera that does not answer ----
    // A capture thread marks itself for its camera with its run flag while
    // it runs (CaptureThreadScope). Once it has been told to stop (a stop, a
    // close, a change that pauses capture), a request of it that the camera
    // leaves unanswered (its time-out) ends the thread's exchanges: each
    // further request of the thread fails at once, as the thread ends its
    // capture. A camera that does not answer would only let every request
    // left wait out its time-out (a stream's set-up or end is tens of
    // register writes) while the stop, and the calls that wait for it, wait
    // too. A camera that answers gets every request of the thread's end.
    class CaptureThreadScope {
    public:
        CaptureThreadScope(const CCameraFX3* pCam, const std::atomic<bool>* run);
        ~CaptureThreadScope();
        CaptureThreadScope(const CaptureThreadScope&) = delete;
        CaptureThreadScope& operator=(const CaptureThreadScope&) = delete;
    };

    // The request under way (a vendor request, an endpoint clear, the device
    // reset): a number of its own, which tells it from the requests before
    // and after it; 0 when none is under way.
    unsigned int RequestInFlight() const;

    // --- Vendor requests ---------------------------------------------------
    // Short form: host to device, wValue 0, wIndex 0, no data, 200 ms.
    bool SendCMD(unsigned char request);
    // Long form: 0xC0 when in, else 0x40; wLength = low 16 bits of length; 500 ms.
    // Both: false without traffic while the device is not open; true when the
    // whole data stage went through (an answer with fewer bytes than asked is a
    // failed read). Never retried here.
    bool SendCMD(unsigned char request, unsigned short value, unsigned short index, bool in,
                 unsigned char* data, long length);

    bool WriteCameraRegister(unsigned short reg, unsigned short value);
    bool ReadCameraRegister(unsigned short reg, unsigned short* value);
    bool WriteCameraRegisterByte(unsigned short reg, unsigned char value);
    bool ReadCameraRegisterByte(unsigned short reg, unsigned char* value);
    bool WriteSONYREG(unsigned short reg, unsigned char value);
    bool ReadSONYREG(unsigned short reg, unsigned char* value);
    bool WriteFPGAREG(unsigned short reg, unsigned short value);
    // Writes the byte into *value only when the read succeeds.
    bool ReadFPGAREG(unsigned short reg, unsigned char* value);
    bool ReadSpecialRegister(unsigned char request, unsigned short value, unsigned short* out);
    bool EnableGPIF32DQ(bool on);
    bool GetGPIFStatus(unsigned char* status);
    bool GetMainBoardType(unsigned char* type);
    bool IsUSB3Host();

    // Bit-field writes: bits firstBit..lastBit of the register take value; the
    // read and the write run under mtxUsb as one step.
    bool WriteCameraRegister_B(unsigned short reg, unsigned char firstBit, unsigned char lastBit,
                               unsigned short value);
    bool WriteCameraRegisterByte_B(unsigned short reg, unsigned char firstBit, unsigned char lastBit,
                                   unsigned char value);

    // --- Versions ----------------------------------------------------------
    bool GetFirmwareVer(unsigned char* version);
    bool GetFPGAVer(unsigned short* model, unsigned char* version);
    void GetFPGAVerVal(unsigned short* model, unsigned char* version);
    bool GetFirmwareVer();  // diagnostic: logs the version, cache untouched
    bool GetFPGAVer();      // diagnostic: logs, caches the model number only

    // --- Endpoint and device -----------------------------------------------
    bool ResetEndPoint(unsigned char endpoint);
    bool ResetDevice();
    bool SetXferSize(unsigned int size);

    // --- FPGA register map -------------------------------------------------
    // One read-modify-write of a single bit through its shadow byte (table row).
    bool SetFPGAFlag(FPGA_FLAG flag, bool on);
    // One multi-byte value under the update hold, clamped per its table row.
    bool SetFPGAValue(FPGA_VALUE which, unsigned int value);

    bool FPGAReset();
    bool FPGAStart() { return SetFPGAFlag(FPGA_FLAG_STOP, false); }
    bool FPGAStop() { return SetFPGAFlag(FPGA_FLAG_STOP, true); }
    bool SetFPGAAsMaster(bool on) { return SetFPGAFlag(FPGA_FLAG_MASTER, on); }
    bool EnableFPGAWaitMode(bool on) { return SetFPGAFlag(FPGA_FLAG_WAIT_MODE, on); }
    bool EnableFPGATriggerMode(bool on) { return SetFPGAFlag(FPGA_FLAG_TRIGGER_MODE, on); }
    bool SetFPGALVDSChannel(LVDS_CHANNEL channel);

    bool SetFPGAADCWidthOutputWidth(ADC_BIT adc, bool out16);
    bool SetFPGAPatternSelect(bool on) { return SetFPGAFlag(FPGA_FLAG_PATTERN, on); }
    bool EnableFPGADDRMultiFrameCache(bool on) { return SetFPGAFlag(FPGA_FLAG_DDR_MULTI_FRAME, on); }
    bool EnableFPGADDR(bool on) { return SetFPGAFlag(FPGA_FLAG_DDR, on); }
    bool EnableFPGATriggerSignal(bool on) { return SetFPGAFlag(FPGA_FLAG_TRIGGER_SIGNAL, on); }
    bool EnableFPGAXHSStop(bool on) { return SetFPGAFlag(FPGA_FLAG_XHS_STOP, on); }
    bool EnableFPGASensorReset(bool on) { return SetFPGAFlag(FPGA_FLAG_SENSOR_RESET, on); }
    bool FPGABufReload() { return SetFPGAFlag(FPGA_FLAG_BUF_RELOAD, true); }
    bool EnableLowPower(bool on) { return SetFPGAFlag(FPGA_FLAG_LOW_POWER, on); }
    bool EnableWarm(bool on) { return SetFPGAFlag(FPGA_FLAG_WARM, on); }
    bool EnableCfan(bool on) { return SetFPGAFlag(FPGA_FLAG_CFAN, on); }
    bool SelectExtTrigSource(bool on) { return SetFPGAFlag(FPGA_FLAG_TRIG_SOURCE, on); }
    bool SelectExtTrigExp(bool on) { return SetFPGAFlag(FPGA_FLAG_TRIG_EXP, on); }
    bool SelectExtTrigSoftMode(bool on) { return SetFPGAFlag(FPGA_FLAG_TRIG_SOFT_MODE, on); }
    bool SelectExtTrigType(bool on) { return SetFPGAFlag(FPGA_FLAG_TRIG_TYPE, on); }
    bool SelectExtTrigValidType(bool on) { return SetFPGAFlag(FPGA_FLAG_TRIG_VALID_TYPE, on); }
    bool EnableExtSyncA(bool on) { return SetFPGAFlag(FPGA_FLAG_SYNC_A, on); }
    bool EnableExtSyncB(bool on) { return SetFPGAFlag(FPGA_FLAG_SYNC_B, on); }
    bool SelectExtSyncALevel(bool on) { return SetFPGAFlag(FPGA_FLAG_SYNC_A_LEVEL, on); }
    bool SelectExtSyncBLevel(bool on) { return SetFPGAFlag(FPGA_FLAG_SYNC_B_LEVEL, on); }
    bool SetFPGABinType(bool on) { return SetFPGAFlag(FPGA_FLAG_BIN_TYPE, on); }
    bool SetFPGABinMode(FPGA_BIN_MODE mode);

    bool SetFPGAHBLK(unsigned short v) { return SetFPGAValue(FPGA_VALUE_HBLK, v); }
    bool SetFPGAWidth(int v) { return SetFPGAValue(FPGA_VALUE_WIDTH, static_cast<unsigned int>(v)); }
    bool SetFPGAVBLK(unsigned short v) { return SetFPGAValue(FPGA_VALUE_VBLK, v); }
    bool SetFPGAHeight(int v) { return SetFPGAValue(FPGA_VALUE_HEIGHT, static_cast<unsigned int>(v)); }
    bool SetFPGAGain(int g0, int g1, int g2, int g3);
    bool SetFPGAVMAX(unsigned int v) { return SetFPGAValue(FPGA_VALUE_VMAX, v); }
    bool SetFPGAHMAX(unsigned short v) { return SetFPGAValue(FPGA_VALUE_HMAX, v); }
    bool SetFPGABandWidth(float percent);
    bool SetExtTrigExpTime(unsigned int v) { return SetFPGAValue(FPGA_VALUE_TRIG_EXP_TIME, v); }
    bool SetExtSyncADelayTime(unsigned int v) { return SetFPGAValue(FPGA_VALUE_SYNC_A_DELAY, v); }
    bool SetExtSyncAKeepTime(unsigned int v) { return SetFPGAValue(FPGA_VALUE_SYNC_A_KEEP, v); }
    bool SetExtSyncBDelayTime(unsigned int v) { return SetFPGAValue(FPGA_VALUE_SYNC_B_DELAY, v); }
    bool SetExtSyncBKeepTime(unsigned int v) { return SetFPGAValue(FPGA_VALUE_SYNC_B_KEEP, v); }
    bool SetFPGABinDataLen(unsigned int v) { return SetFPGAValue(FPGA_VALUE_BIN_DATA_LEN, v); }

    bool SetFPGACoolPower(int power);
    bool SetExtendIOValue(unsigned char v) { return WriteFPGAREG(FPGA_REG_EXT_IO, v); }
    bool SetFPGAHeaterPowerPercent(unsigned char v) { return WriteFPGAREG(FPGA_REG_HEATER_POWER, v); }
    bool FPGADDRTest();

    // Bandwidth gap written for a percentage: 25600 / percent - 256, clamped to 1..0xFFFE.
    static int FPGABandWidthGap(float percent);

    // --- Bulk transfer engine: streaming set (capture threads) -------------
    // Prepares n transfers of step bytes (the last one carries the rest of total)
    // into buffer; false when the device is not open, the sizes do not fit
    // together, the window would be empty, or memory for the set cannot be had.
    bool initAsyncXfer(int total, int n, int step, unsigned char endpoint, unsigned char* buffer);
    // Points the prepared set at another buffer of the same size, between
    // frames; false, and nothing changed, while a transfer of the set is still
    // in flight (libusb may yet write into the old buffer) or no set is prepared.
    bool SetAsyncXferBuffer(unsigned char* buffer);
    // A set is prepared and none of its transfers is libusb's: its buffer may
    // change hands (SetAsyncXferBuffer then succeeds).
    bool AsyncXferIdle() const;
    // Receives one frame; *got = bytes received, or expected when exactly
    // XFER_SHORT_SLACK bytes are missing. Always true. Returns only once no
    // transfer of the set is in flight (or after a long drain, see the source).
    // beforeSubmit, when given, runs before each transfer is submitted, with the
    // byte range [from, to) of the buffer it will write, in ascending order: the
    // caller may wait there until that part of the buffer is free (a frame in it
    // still being copied elsewhere).
    bool startAsyncXfer(unsigned int firstMs, unsigned int nextMs, int* got, const std::atomic<bool>* run,
                        int expected, const std::function<void(long long from, long long to)>& beforeSubmit = {});
    void releaseAsyncXfer();

    // --- Bulk transfer engine: trigger set (trigger threads) ---------------
    // Returns the number of transfers, or LIBUSB_ERROR_NO_MEM (also
    // LIBUSB_ERROR_INVALID_PARAM for no buffer or length, LIBUSB_ERROR_NO_DEVICE
    // while the device is not open).
    int beginAsyncXfer(unsigned char endpoint, unsigned char* buffer, int length, unsigned int timeoutMs);
    // Submits transfer index and waits for its end; returns a libusb error code.
    int waitForAsyncXfer(int index, int* got);
    void finishAsyncXfer(int m);

    // --- Synchronous bulk read (the USB 2.0 cameras' one read per frame) ----
    // Reads up to length bytes from the endpoint into buffer, waiting at most
    // timeoutMs; *got receives the bytes read. Returns the libusb result
    // (LIBUSB_ERROR_NO_DEVICE while the device is not open). Takes no lock: a
    // read belongs to the one capture thread that makes it.
    int ReadBulkSync(unsigned char endpoint, unsigned char* buffer, int length, int* got, unsigned int timeoutMs);

    // --- Controller firmware download and SPI flash (CameraFX3Flash.cpp) ---
    // ==== firmware and flash block: types and constants in CameraFX3Flash.h ====
    // USB 2.0 (FX2) controllers: boot EEPROM update through the EEPROM loader.
    bool UpdateFW(unsigned char* image, long length);
    bool UpdateFW2RAM(unsigned char* image, long length);
    bool EraseFlash();
    // Open path of the USB 2.0 controller cameras: opens the camera's device
    // (OpenBoundDevice: on its port, or the index-th of vid/pid) and, when it
    // reports a firmware version below ucUpdateBelow, writes and starts image
    // and opens the re-enumerated device on the same port. ucUpdateBelow 0:
    // no version is asked and nothing written. The image and the EEPROM
    // loader (FirmwareFiles.h) are checked whole before anything is sent;
    // without either the camera opens with the firmware it has. An update
    // that fails leaves the controller running the EEPROM loader, which
    // answers no version request: the open fails, and so does every later
    // one that reads no version (the camera must be unplugged), each saying so.
    bool OpenUSB2Camera(unsigned short vid, unsigned short pid, unsigned char index,
                        unsigned char ucUpdateBelow, unsigned char* image, long length);
    // The same with the image read, only when it is needed, from the file
    // pszImageFile of the firmware directory, of exactly lImageBytes bytes
    // (0: any size a C2 image may have).
    bool OpenUSB2Camera(unsigned short vid, unsigned short pid, unsigned char index,
                        unsigned char ucUpdateBelow, const char* pszImageFile, long lImageBytes);

    // FX3 boot loader.
    bool DownloadBufferToDevice(unsigned int address, unsigned short length, unsigned char* data,
                                unsigned char request);
    bool UploadBufferFromDevice(unsigned int address, unsigned short length, unsigned char* data,
                                unsigned char request);
    bool SetProgramEntry(unsigned char request, unsigned int address);
    bool IsBootLoaderRunning();
    int DownloadFwToRam(unsigned char* image, unsigned int length, unsigned char request);
    int DownloadBuftoI2CE2PROM(unsigned char* image, unsigned int length, unsigned char request);
    int DownloadBuftoSPIFLASH(unsigned char* image, unsigned int length, unsigned char request);
    int DownloadFw(unsigned char* image, unsigned int length, FX3_FWDWNLOAD_MEDIA_TYPE media);
    int DownloadFw(char* path, FX3_FWDWNLOAD_MEDIA_TYPE media);

    // SPI flash requests.
    int EraseSectorOfSPIFlash(unsigned int sector, unsigned char request);
    bool WriteToSPIFlash(unsigned char* data, unsigned int length, unsigned int address, unsigned char request);
    bool ReadFromSPIFlash(unsigned char* data, unsigned int length, unsigned int address, unsigned char request);
    // ==== end of firmware and flash block ====

    // -----------------------------------------------------------------------
    // Members (the open paths of the camera classes write pUsbHandle and
    // bDeviceOpen; the model classes read the cached versions).
    // USB port path of the camera ("bus%d.port:" form, USB_PORT_PATH_LEN bytes):
    // copied in by the public interface before the open, or recorded
    // by the first open of an object that had none; empty until then.
    char pszDevicePath[USB_PORT_PATH_LEN] = {};
    unsigned char ucFPGARegShadow[FPGA_SHADOW_COUNT];  // 0x00 0x0A 0x0B 0x19 0x18 0x28 0x29 0x27
    std::atomic<bool> bDeviceOpen;
    // Set when the USB stack answers "no device" for the open handle (the camera
    // left the bus); cleared when a device is opened. Whatever waits for the
    // camera gives up once it is set.
    std::atomic<bool> bDeviceGone{false};
    std::atomic<bool> bCallsCut{false}; // the close has begun (CCameraBase::CutCalls)
    // The number of the request under way (0: none) and of the last one
    // sent; requests go one at a time, under mtxUsb.
    std::atomic<unsigned int> uRequestInFlight{0};
    std::atomic<unsigned int> uRequestsSent{0};
    libusb_context* pUsbContext;
    libusb_device_handle* pUsbHandle;
    CMutex mtxUsb;

    // State of the streaming set; the completion callback may run on any thread
    // that handles this context's events (a control transfer does), so it is atomic.
    std::atomic<bool> bXferDone;
    std::atomic<int> iXferLastLen;
    std::atomic<int> iXferStatus;
    std::atomic<int> iXferTotal;

    unsigned char ucFirmwareVer;
    unsigned short usFPGAModel;
    unsigned char ucFPGAVer[4];
    int iCameraPID;

    int iXferNum;
    int iXferMaxInFlight;
    // Per streaming transfer: owned by libusb (submitted, callback not yet run).
    std::unique_ptr<std::atomic<unsigned char>[]> pbXferSubmitted;
    std::unique_ptr<libusb_transfer*[]> ppXfer;
    std::unique_ptr<libusb_transfer*[]> ppTrigXfer;
    std::unique_ptr<int[]> piTrigDone;

private:
    bool OpenUSB2(unsigned short vid, unsigned short pid, unsigned char index, unsigned char ucUpdateBelow,
                  const std::function<bool(std::vector<unsigned char>*)>& fetchImage);
    bool UpdateFWWith(std::vector<unsigned char>& loader, unsigned char* image, long length);
    bool UpdateFPGABits(int shadow, unsigned char mask, unsigned char bits);
    bool WriteFPGAHeld(unsigned short firstReg, const unsigned short* values, int count);
    bool AnyXfer(bool (*test)(const std::atomic<unsigned char>&)) const;
    void DrainStreamingSet(unsigned int drainMs, bool awaitAbandoned);
    bool AwaitAbandonedXfers(unsigned int waitMs, const std::atomic<bool>* run);
    void HandleEventsFor(unsigned int ms);
    static void LIBUSB_CALL callbackUSBTransferComplete(libusb_transfer* transfer);

    int iXferStep;           // bytes per streaming transfer (index of a transfer by its buffer)
    unsigned char* pXferBase;
    int iTrigNum;            // transfers allocated in the trigger set
    std::atomic<int> iXferLate;  // late completions of abandoned transfers, discarded
};

#endif // CAMERAFX3_H
