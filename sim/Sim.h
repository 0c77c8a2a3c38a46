/*
 * Simulated cameras for tests, benchmarks and tools.
 *
 * A sim::Bus is a set of USB buses with hubs on which simulated cameras are
 * plugged. Each camera is presented to the real libusb through umockdev, so a
 * program under test enumerates, opens and streams from it exactly as from a
 * real camera. The process must run under `umockdev-wrapper` (CTest does this
 * for every test program); Bus::Available() tells whether it does.
 *
 * A sim::Camera behaves like the cameras of the family:
 *  - USB identity from its profile: vendor and product ID, device release,
 *    descriptors (configuration 1, interface 0, one bulk IN endpoint: 0x81 on
 *    the USB 3 controller, 0x82 on the USB 2.0 controller), link speed, bus
 *    number and port path.
 *  - the vendor requests of the camera protocol: firmware version, USB 3 host
 *    flag, serial number, GPIF status and bus switch, guide port, 8-bit sensor
 *    registers and 16-bit camera registers (register files that return what
 *    was written), FPGA registers, thermometers, cooler DAC, humidity, SPI
 *    flash (64 KiB sectors, erase with busy polling, page writes that can only
 *    clear bits, reads);
 *  - FPGA registers: board type and version, status (bit 0 DDR ready, bit 2 a
 *    frame is held), buffer register (bit 0 sends the held frame again), cooler,
 *    fan and heater registers driving a slow thermal model; writes take effect
 *    at once (register 0x01 is stored but never latches anything);
 *  - frames on the bulk endpoint while the stream is started and the FPGA stop
 *    bit is clear, paced by a frame interval and a link rate, one frame per
 *    trigger edge in trigger mode, with injectable faults.
 *
 * Frame layout (FrameFormat::Fpga): 16-bit little-endian words, word 0 the head
 * 0x5A7E, word 1 the frame counter, pixel pattern, word n/2-2 the counter again,
 * word n/2-1 the tail 0x3CF0. The pixel bytes follow PatternByte(); the whole
 * expected frame is ExpectedFrame(). The last transfer of a frame ends short
 * (or exactly at the end of a transfer when the frame fills it).
 *
 * Every vendor request is logged with a time stamp (Camera::Requests), so tests
 * assert on the traffic the library produced; a camera whose log nobody reads
 * can keep none (Camera::SetRequestLog). The last frames started are kept
 * with the time each was due (Camera::FrameStarts). Faults are injected per
 * request code (stall, no answer, short answer, an answer held until the test
 * lets it go) and per frame (short, bad markers, endpoint stall, unplug in
 * mid-frame, silence); a USB port reset can be held too.
 *
 * Life: create the Bus first and destroy it last; close every libusb handle
 * and context that saw its cameras before the Bus goes away.
 *
 * Threads: the umockdev handler thread and one service thread per Bus run the
 * cameras; every Camera method may be called from any thread. Profile hooks
 * run with the bus lock held and may call the const accessors of the camera.
 *
 * The simulated camera of a camera class comes from the profile look-up of
 * SimProfiles.h (ClassProfile), which builds it from the class's records.
 * ProfileFor below gives only a class's product identity on a default camera.
 */
#ifndef EKR_SIM_H
#define EKR_SIM_H

#include "ProductIds.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

class Bus;
class Camera;
struct ControlResult;
struct CameraProfile;

// Internal to the simulator (the bus side of a camera).
std::recursive_mutex& BusMutex(Bus& bus);
void BusKick(Bus& bus);
void BusUnplug(Bus& bus, Camera& cam);
bool BusReplug(Bus& bus, Camera& cam);
void BusLetGo(Bus& bus, Camera& cam);

// Vendor request codes of the camera protocol (bRequest).
enum Request : uint8_t {
    kReqReadHumidity = 0x85,   // in, wValue 0xF5: 2 bytes little-endian raw humidity
    kReqSensorClk24 = 0xA3,    // out: sensor clock 24 MHz (USB 2.0 direct-register cameras)
    kReqSensorClk48 = 0xA4,    // out: sensor clock 48 MHz
    kReqWriteReg16 = 0xA6,     // out: wValue register, wIndex value
    kReqReadReg16 = 0xA7,      // in: 2 bytes big-endian
    kReqStartStream = 0xA9,    // out: start the image stream
    kReqStopStream = 0xAA,     // out: stop the image stream
    kReqOutput8Bit = 0xAB,     // out: 8-bit pixel output (direct-register cameras)
    kReqOutput16Bit = 0xAC,    // out: 16-bit pixel output
    kReqGetFwVersion = 0xAD,   // in: 2 bytes, 'V' and the version
    kReqSensorClkStop = 0xAE,  // out
    kReqSensorClkStart = 0xAF, // out
    kReqGuideOn = 0xB0,        // out: wValue direction 0..3
    kReqGuideOff = 0xB1,       // out: wValue direction 0..3
    kReqSetCoolerDac = 0xB2,   // out: wValue DAC code (255 = no current)
    kReqReadTemp = 0xB3,       // in: 2 bytes, TMP100 or TMP451 encoding
    kReqGetUsb3Host = 0xB4,    // in: 1 byte, 1 on a USB 3 port
    kReqSetXferCount = 0xB5,   // out: wValue count >> 16, wIndex count & 0xFFFF
    kReqWriteReg8 = 0xB6,      // out: wValue register, wIndex value
    kReqReadReg8 = 0xB7,       // in: 1 byte
    kReqReadFpga = 0xBC,       // in: wValue register, 1 byte
    kReqWriteFpga = 0xBD,      // out: wValue register, wIndex value
    kReqGpif32Bit = 0xBE,      // out: wValue 0 bus off, 1 bus on
    kReqSpiFlashWrite = 0xC2,  // out: wIndex = byte address >> 8, data
    kReqSpiFlashRead = 0xC3,   // in: wIndex = byte address >> 8, data
    kReqSpiFlashErase = 0xC4,  // out wValue 1 wIndex sector: start; in wValue 0: 1 byte, 0 when done
    kReqReadAdcTemp = 0xC7,    // in: 2 bytes, ADC081 or AD7142 thermistor reading
    kReqGetSerial = 0xC8,      // in: 8 bytes
    kReqReadAds1014 = 0xE9,    // in: 2 bytes
    kReqGetGpifStatus = 0xFD,  // in: 1 byte
};

// Whether the firmware of a USB 2.0 (FX2) camera defines the request: its
// sensor-clock (24/48 MHz, stop, start), 16-bit register, 8-bit register
// write, stream, output-width, version, guide and serial-number requests. It
// refuses every other code (a stall), as a real controller does: the FPGA,
// flash, GPIF, thermometer, host-port and transfer-count requests of the
// USB 3 cameras are not its own. (The controller's built-in loader, 0xA0, is
// the FX2 controller's extension's: SimFirmware.h.)
constexpr bool Fx2FirmwareDefines(uint8_t bRequest)
{
    switch (bRequest) {
    case kReqSensorClk24: case kReqSensorClk48: case kReqWriteReg16: case kReqReadReg16: case kReqStartStream:
    case kReqStopStream: case kReqOutput8Bit: case kReqOutput16Bit: case kReqGetFwVersion: case kReqSensorClkStop:
    case kReqSensorClkStart: case kReqWriteReg8: case kReqGuideOn: case kReqGuideOff: case kReqGetSerial:
        return true;
    default:
        return false;
    }
}

// FPGA register numbers that the simulator gives a meaning.
enum FpgaReg : uint8_t {
    kFpgaCtrl = 0x00,        // bit 4 stop, bit 6 wait mode, bit 7 trigger mode
    kFpgaHold = 0x01,        // stored only
    kFpgaWidth = 0x04,       // 16 bit
    kFpgaHeight = 0x08,      // 16 bit
    kFpgaFormat = 0x0A,      // bit 4 16-bit output, bit 6 DDR bypass
    kFpgaSensorIf = 0x0B,    // bit 0 trigger signal (falling edge = one frame in trigger mode)
    kFpgaVmax = 0x10,        // 24 bit
    kFpgaHmax = 0x13,        // 16 bit
    kFpgaBuffer = 0x18,      // bit 0 send the held frame again; 0x80 re-initialise the DDR
    kFpgaPower = 0x19,       // bit 6 heater on, bit 7 fan off
    kFpgaBoard = 0x1C,       // read only: board type
    kFpgaVersion = 0x1D,     // read only: 0x1D..0x21 model and version
    kFpgaStatus = 0x23,      // read only: bit 0 DDR ready, bit 2 frame held
    kFpgaCoolerPower = 0x26, // cooler power 0..255
    kFpgaHeaterPower = 0x2A, // heater power percent
    kFpgaFanAdjust = 0xFE,   // read only: 1 when the fan speed can be set
};

// Bits of those registers that the simulated cameras act on.
constexpr uint8_t kCtrlStop = 0x10;        // kFpgaCtrl: the FPGA stops
constexpr uint8_t kFormat16Bit = 0x10;     // kFpgaFormat: 16-bit samples
constexpr uint8_t kFormatDdrBypass = 0x40; // kFpgaFormat: frames bypass the DDR buffer
constexpr uint8_t kStatusDdrReady = 0x01;  // kFpgaStatus: the DDR buffer is ready
constexpr uint8_t kStatusFrameHeld = 0x04; // kFpgaStatus: a frame is held in the DDR buffer

enum class Controller {
    FX3, // USB 3 controller: bulk IN 0x81, SuperSpeed on a USB 3 host port
    FX2, // USB 2.0 controller: bulk IN 0x82, high speed
};

enum class Thermometer {
    TMP100, // kReqReadTemp: 12-bit two's complement count of 1/16 degree
    ADC081, // kReqReadAdcTemp: 8-bit reading of a 10 kOhm NTC divider
    AD7142, // kReqReadAdcTemp: 12-bit reading of the same divider
    TMP451, // kReqReadTemp: whole degrees in byte 1, sixteenths in byte 0
    None,   // both requests stall
};

enum class CoolerDrive {
    None, // no cooler: the temperature stays at ambient
    Dac,  // kReqSetCoolerDac drives the cooler (code 255 off, 20 full)
    Fpga, // kFpgaCoolerPower drives it (14 off, 216 full)
};

enum class FrameFormat {
    Fpga,     // 0x5A7E, counter, pixels, counter, 0x3CF0
    Direct,   // 0xAA11, pixels, 0x11AA (cameras without FPGA)
    Usb2Head, // first 32-bit word 0xBB00AA11, then pixels (USB 2.0 controller cameras)
    Unmarked, // pixels only
};

// Where a frame's rows come from when they are cut out of longer lines (see
// CameraProfile::fnRowsFromLines): row r of the frame is the szRowBytes
// bytes from szSkipBytes on of line r, each line szLineBytes long in the
// pattern (PatternByte of the line's bytes one after the other).
struct RowsFromLines {
    size_t szLineBytes = 0; // 0: the frame's bytes follow the pattern one after the other
    size_t szSkipBytes = 0;
    size_t szRowBytes = 0;
};

// A part of a simulated camera with a life and state of its own, such as the
// firmware of a USB 2.0 controller with its re-enumeration thread. A profile
// carries its extensions (CameraProfile::vExtensions); the camera plugged with
// the profile keeps them for as long as the camera exists, so the bus owns
// them together with whoever else holds one, and a test need not keep them
// alive or destroy them in order. One extension serves one camera: a profile
// that carries extensions is plugged once.
class CameraExtension {
public:
    virtual ~CameraExtension() = default;
    // Installs the extension's hooks into the profile (AddExtension calls it).
    virtual void Install(CameraProfile& profile) = 0;
    // The camera plugged with the profile; called once by Bus::Plug, without
    // the bus lock held.
    virtual void Attach(Camera*) {}
    // The camera is about to go (its bus is being destroyed): stop using it.
    // Called without the bus lock held; returns once no call of the extension
    // into the camera is left running.
    virtual void Detach() {}
};

// Everything that tells one simulated camera from another. Defaults describe
// a USB 3 FPGA camera with a DDR frame buffer, TMP100 thermometer and no cooler.
struct CameraProfile {
    std::string strName = "EKR sim camera"; // USB product string
    uint16_t usVendorId = EKR_VENDOR_ID;
    uint16_t usProductId = 0;
    uint16_t usDeviceRelease = 0x0100;
    Controller eController = Controller::FX3;
    bool bUsb3Host = true; // FX3 only: plugged into a USB 3 port (5000 Mb/s) or a USB 2 port (480)

    uint8_t ucFirmwareTag = 'V';        // byte 0 of the firmware-version answer
    uint8_t ucFirmwareVersion = 0x30;   // byte 1
    std::array<uint8_t, 8> aSerial = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}}; // all zero = none
    uint8_t ucGpifStatus = 0;

    // FPGA
    uint8_t ucBoardType = 5;            // register 0x1C (160.. trigger edge modes, 192.. level modes too)
    uint16_t usFpgaModel = 0x0807;      // 0x1D (board <= 2: low byte only) or 0x1D/0x1E (board >= 3)
    uint8_t ucFpgaVersion0 = 0x12;      // 0x1E (board <= 2) or 0x20 (board >= 3)
    uint8_t ucFpgaVersion1 = 0x34;      // 0x1F (board <= 2) or 0x21 (board >= 3)
    bool bDdr = true;                   // DDR frame buffer fitted: status bit 0, held frame, re-send
    uint8_t ucFanAdjust = 1;            // register 0xFE
    std::map<uint8_t, uint8_t> mFpgaInit; // further power-on register values

    // Thermal model: the temperature moves exponentially towards
    // ambient - cooler power x dCoolingDeltaC (half the cooling with the fan off).
    Thermometer eThermometer = Thermometer::TMP100;
    CoolerDrive eCooler = CoolerDrive::None;
    double dAmbientC = 20.0;
    double dCoolingDeltaC = 35.0;
    double dThermalTauS = 30.0;   // time constant; small values make tests fast
    double dHumidityPct = 45.0;
    double dAds1014Volts = 3.3;

    // SPI flash (erased = 0xFF). vFlash, when not empty, is the content at power-on.
    size_t szFlashBytes = 0x80000;
    std::vector<uint8_t> vFlash;
    int iErasePolls = 2;              // busy answers of the erase poll before it reads 0
    bool bFlashNeedsGpifOff = true;   // flash requests stall while the 32-bit GPIF bus is on

    // Frames
    FrameFormat eFrameFormat = FrameFormat::Fpga;
    uint16_t usFirstFrameCounter = 0xFFFA; // close to the wrap on purpose
    // 16-bit output as a controller without FPGA packs a 12-bit sample: its
    // high 8 bits in byte 0 of each word, its low 4 bits in bits 0..3 of byte
    // 1 (bits 4..7 of byte 1 clear).
    bool bPacked12In16 = false;
    // Frame bytes; null: FPGA width x height x (2 when format bit 4 selects 16-bit output).
    std::function<size_t(const Camera&)> fnFrameBytes;
    // The pixels of a frame cut out of the lines the sensor sends (the
    // FPGA's column skip, asked when a frame's bytes are made); null: the
    // frame's bytes follow the pattern one after the other.
    std::function<RowsFromLines(const Camera&)> fnRowsFromLines;
    // Whether frames may flow; null: stream started and FPGA stop bit clear.
    std::function<bool(const Camera&)> fnStreamGate;
    // Frame interval in microseconds; 0: fnFrameIntervalUs when set, else
    // VMAX x HMAX x 1000 / uSensorClockKHz (no pacing when either register is 0).
    double dFrameIntervalUs = 0;
    unsigned uSensorClockKHz = 20000;
    // The frame interval in microseconds derived from the camera's registers,
    // for families whose sensor, not the FPGA, times the frames (their
    // profile reads the sensor registers the library wrote, e.g. with
    // Camera::SensorReg); 0 or less: no pacing.
    std::function<double(const Camera&)> fnFrameIntervalUs;
    // The first frame after the stream gate opens is timed from the control
    // request that opened it (a sensor that runs on its own), not from the
    // host's first read.
    bool bFrameClockFromGate = false;
    // Link rate in bytes per second; 0: 400 MB/s on SuperSpeed, 40 MB/s on high speed.
    // A negative value removes the limit (benchmarks of the adapter itself).
    double dLinkBytesPerSec = 0;

    // Controller behaviour beyond the camera protocol (SimFirmware.h): sees
    // every vendor request first (after injected faults) and returns true when
    // it answered it in *result.
    std::function<bool(const Camera&, const uint8_t* setup, uint8_t* data, ControlResult* result)> fnVendorHook;

    // Parts with a life of their own (see CameraExtension), kept by the camera.
    std::vector<std::shared_ptr<CameraExtension>> vExtensions;
};

// Makes an extension of type Ext (constructed from args), installs it into the
// profile and lets the profile carry it; the handle is for inspecting it.
template <class Ext, class... Args>
std::shared_ptr<Ext> AddExtension(CameraProfile& profile, Args&&... args)
{
    auto ext = std::make_shared<Ext>(std::forward<Args>(args)...);
    ext->Install(profile);
    profile.vExtensions.push_back(ext);
    return ext;
}

// The product identity of a class on the default camera: the product ID that
// the class's product-table entry has and the class name as product string;
// every other field keeps its default (a USB 3 FPGA camera). For tests of the
// transport and the simulator itself, which need a camera of a supported
// product but not a camera of the class: that is ClassProfile (SimProfiles.h).
CameraProfile ProfileFor(const char* pszClass);

enum class RequestFault {
    Stall,   // the request fails with a pipe error
    Timeout, // the request is never answered (the host times out)
    Short,   // an IN request answers fewer bytes (RequestFaultSpec::iShortLength)
};

// One logged control request.
struct RequestRecord {
    TimePoint tTime;
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
    std::vector<uint8_t> vData; // OUT: data received; IN: data answered
    int iResult;                // bytes answered, or -errno (-EPIPE stall, -ETIMEDOUT no answer)
    bool IsIn() const { return (bmRequestType & 0x80) != 0; }
};

// A register write taken from the request log (0xB6, 0xA6 or 0xBD).
struct RegisterWrite {
    TimePoint tTime;
    uint16_t usReg;
    uint16_t usValue;
};

// A fault applied to the next frame that starts (one fault per frame, in order).
struct FrameFault {
    enum Kind {
        Short,      // the frame is szBytes shorter; it ends with a short packet
        BadHead,    // head marker wrong
        BadTail,    // tail marker wrong
        BadCounter, // the second counter copy differs from the first
        Stall,      // the endpoint halts after szBytes of the frame (until clear-halt)
        Unplug,     // the camera is unplugged after szBytes of the frame
    };
    Kind eKind;
    size_t szBytes = 0;
    bool bAlsoResends = false; // every re-send of the frame from the DDR buffer has the fault too
};

// Byte i of the pixel pattern of the frame whose counter is usCounter.
inline uint8_t PatternByte(uint16_t usCounter, size_t i)
{
    return static_cast<uint8_t>(i + (i >> 8) + usCounter * 7u);
}

// The complete frame of szBytes bytes that a camera of this format sends with
// this counter (markers included), without faults.
std::vector<uint8_t> ExpectedFrame(FrameFormat eFormat, uint16_t usCounter, size_t szBytes);

// One frame the camera started (see Camera::FrameStarts).
struct FrameStart {
    uint16_t usCounter;
    TimePoint tDue; // when it was due: its trigger, or no sooner than a frame interval after the one before
    // When the camera began to send it, in the format its registers held
    // then (later than tDue when the host read nothing while it was due).
    TimePoint tStarted;
};

// Result of a control request on the transport side.
struct ControlResult {
    enum Status { Ok, Stall, NoAnswer, NoDevice } eStatus;
    int iLength; // Ok: bytes answered (IN) or accepted (OUT)
    TimePoint tAnswer{}; // Ok: the answer comes at this time (a slow request), else at once
    bool bHeld = false;  // Ok: the answer waits until the camera lets its held requests go
};

// The request code of a held USB port reset in the log of held requests.
constexpr int kHeldReset = -1;

// A request or USB port reset the camera held (Camera::HoldRequests,
// Camera::HoldNextReset).
struct HeldRecord {
    int iRequest;      // the request code, or kHeldReset
    TimePoint tHeld;   // when it came
    TimePoint tLetGo;  // when it was let go or ended by an unplug; TimePoint{} while held
};

// Result of serving one bulk IN transfer on the transport side.
struct BulkResult {
    enum Status { Pending, Complete, Stall, NoDevice } eStatus;
    size_t szLength;   // bytes written into the transfer (also for Stall and NoDevice)
    TimePoint tRetry;  // Pending: serve again at this time (TimePoint::max(): on a change)
};

class Camera {
public:
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    ~Camera();

    const CameraProfile& Profile() const { return profile; }

    // Place on the bus.
    int BusNumber() const;
    int Address() const;                 // current device number (a new one after every plug)
    std::vector<uint8_t> Ports() const;  // port numbers from the root hub
    std::string PortPath() const;        // "bus%d.port:" then "%d," per port
    std::string SysfsPath() const;       // e.g. /sys/devices/usb1/1-2/1-2.3 (elsewhere when presented, see Bus::Present)
    std::string DevNode() const;         // e.g. /dev/bus/usb/001/005
    uint8_t BulkEndpoint() const;        // 0x81 or 0x82
    bool Plugged() const;
    void Unplug();  // device leaves the bus; open handles report no device
    void Plug();    // back into the same port, with a new device number

    // Register files (no request is logged).
    uint8_t Fpga(uint8_t reg) const;
    uint32_t FpgaValue(uint8_t reg, int bytes) const; // little-endian, reg lowest
    void SetFpga(uint8_t reg, uint8_t value);
    uint8_t SensorReg(uint16_t reg) const;
    void SetSensorReg(uint16_t reg, uint8_t value);
    uint16_t CameraReg(uint16_t reg) const;
    void SetCameraReg(uint16_t reg, uint16_t value);

    // Controller state.
    bool StreamStarted() const;  // start-streaming received and not stopped
    bool StreamOpen() const;     // frames may flow now (the stream gate)
    bool GpifOn() const;
    bool Output16() const;       // last of kReqOutput8Bit / kReqOutput16Bit
    bool SensorClockOn() const;
    uint32_t TransferCount() const; // kReqSetXferCount
    int Resets() const;          // USB port resets seen
    TimePoint LastReset() const; // when the last of them was seen (TimePoint{} before any)
    int ClearHalts() const;      // clear-halt requests seen on the bulk endpoint

    // Request log.
    std::vector<RequestRecord> Requests() const;
    std::vector<RequestRecord> Requests(uint8_t bRequest) const;
    std::vector<RegisterWrite> RegisterWrites(uint8_t bRequest) const;
    void ClearLog();
    // Whether the camera logs its requests (from plugging on it does). The
    // log keeps every request for as long as the camera exists, which a test
    // needs and a camera that serves a program for hours (ekr_simrun's) does
    // not: switched off, the log is emptied and stays empty.
    void SetRequestLog(bool bOn);

    // Faults.
    void FailRequest(uint8_t bRequest, RequestFault eFault, int iTimes = -1, int iShortLength = 0);
    // The next iTimes requests of this code (-1: all until called with 0) are
    // served as usual, but answered only after delay: a busy controller,
    // slower than the host's time-out when delay is longer than it.
    void SlowRequest(uint8_t bRequest, std::chrono::milliseconds delay, int iTimes = -1);
    void ClearRequestFaults(); // the slow and held requests too (the held ones are let go)
    // From now on every request of this code is held: served as usual but
    // left unanswered, and the host's cancellation of it is refused, so its
    // time-out does not end it (a controller that stays busy with it), until
    // LetHeldGo or ClearRequestFaults answer it; an unplug ends it with no
    // device. Each held request is logged (Held).
    void HoldRequests(uint8_t bRequest);
    // The next USB port reset is held the same way: the host's reset call,
    // which has no time-out of its own, does not return, and the reset takes
    // effect only when it is let go.
    void HoldNextReset();
    // Answers every held request and reset now and holds no more (with
    // bHoldOn, later requests of the codes held so far are held still).
    void LetHeldGo(bool bHoldOn = false);
    // The requests and resets held since the log was cleared, in order.
    std::vector<HeldRecord> Held() const;
    void InjectFrameFault(const FrameFault& fault);
    void SetSilent(bool bSilent); // while set, no frame starts
    // At the next USB port reset the camera stops answering, as one that
    // dies when a capture begins: it falls silent (SetSilent) and leaves
    // every vendor request unanswered until ClearRequestFaults.
    void StopAnsweringAtReset();
    // The same at once: the camera falls silent and leaves every vendor
    // request unanswered until ClearRequestFaults.
    void StopAnswering();
    // Frames start again, iFrames more of them, after which the camera is
    // silent as after SetSilent(true) (0: at once); SetSilent ends the count.
    void SilenceAfter(int iFrames);
    // While set, a frame the FPGA sends again from its DDR buffer takes the
    // next injected fault too (a link that keeps losing the copies).
    void SetFaultResends(bool bOn);
    // The next iTimes cancellations of bulk transfers (-1: all until called
    // with 0) are refused the way a controller refuses a transfer it is giving
    // back already: the transfer stays queued and completes when data come.
    void RefuseDiscards(int iTimes);

    // Frames and triggers.
    void ExternalTrigger();           // one trigger edge from the trigger input
    size_t FrameBytes() const;        // size of the next frame by the current rule
    double FrameIntervalUs() const;   // interval of the next frame by the current rule
    uint16_t NextFrameCounter() const;
    uint64_t FramesSent() const;      // frames completed (re-sends included)
    // The last frames the camera started (at most kFrameStartsKept, oldest
    // first): their counters and when each was due. A frame the FPGA sends
    // again is not a new frame and not listed.
    std::vector<FrameStart> FrameStarts() const;
    static constexpr size_t kFrameStartsKept = 256;
    uint64_t FramesResent() const;
    bool FrameHeld() const;           // status bit 2
    void DropHeldFrame();             // the DDR loses the held frame (status bit 2 clears)
    size_t PendingTriggers() const;

    // Thermal model and peripherals.
    double Temperature() const;
    void SetTemperature(double dCelsius);
    double CoolerPower() const;       // 0..1
    bool FanOn() const;
    bool HeaterOn() const;
    void SetHumidity(double dPercent);

    // SPI flash.
    std::vector<uint8_t> Flash(size_t offset, size_t length) const;
    void SetFlash(size_t offset, const std::vector<uint8_t>& bytes);

    // Transport side: used by the umockdev adapter, not by tests.
    // setup: the 8-byte setup packet; data: wLength bytes (OUT data, or room for the IN answer).
    ControlResult HandleControl(const uint8_t* setup, uint8_t* data, TimePoint now);
    BulkResult ServiceBulkIn(uint8_t endpoint, uint8_t* dst, size_t length, TimePoint now);
    void OnReset();
    // Whether this USB port reset is held (HoldNextReset); it is then logged
    // as held, and the adapter calls OnReset when it is let go.
    bool TakeResetHold();
    void OnClearHalt(uint8_t endpoint);
    bool TakeDiscardRefusal(); // whether this bulk cancellation is refused

private:
    friend class Bus;
    friend void BusUnplug(Bus& bus, Camera& cam);
    friend bool BusReplug(Bus& bus, Camera& cam);
    friend void BusLetGo(Bus& bus, Camera& cam);
    struct Frame {
        uint16_t usCounter = 0;
        size_t szBytes = 0;      // bytes the frame really has (short faults cut it)
        size_t szFull = 0;       // bytes of the complete frame
        size_t szSent = 0;
        TimePoint tStart;
        bool bResend = false;
        bool bBadHead = false, bBadTail = false, bBadCounter = false;
        size_t szStallAt = SIZE_MAX, szUnplugAt = SIZE_MAX;
    };
    struct Fault {
        RequestFault eKind;
        int iTimes;
        int iShortLength;
    };

    Camera(Bus& bus, const CameraProfile& p, int busNumber, std::vector<uint8_t> ports);
    ControlResult Vendor(const uint8_t* setup, uint8_t* data, TimePoint now);
    ControlResult Standard(const uint8_t* setup, uint8_t* data);
    void WriteFpgaReg(uint8_t reg, uint8_t value, TimePoint now);
    uint8_t ReadFpgaReg(uint8_t reg) const;
    bool GateOpen() const;
    bool DdrInUse() const;
    void AbandonFrame();
    void UpdateThermal(TimePoint now) const;
    double CoolerPowerLocked() const;
    void FillFrameBytes(const Frame& f, size_t offset, uint8_t* dst, size_t length);
    // Copies length bytes of the pattern from pattern offset `from` on.
    void CopyPattern(size_t from, uint8_t* dst, size_t length) const;
    double LinkRate() const;
    std::vector<uint8_t> Descriptors() const;

    Bus& bus;
    CameraProfile profile;
    int iBus;
    std::vector<uint8_t> vPorts;
    std::string strDevPath; // sysfs record while plugged (below /sys)
    int iAddress = 0;
    bool bPlugged = false;

    std::array<uint8_t, 256> aFpga{};
    std::vector<uint8_t> vSensor;   // 65536 8-bit registers
    std::vector<uint16_t> vCamReg;  // 65536 16-bit registers
    std::vector<uint8_t> vFlash;
    int iEraseBusy = 0;

    bool bStreamStarted = false, bGpifOn = true, bOutput16 = false, bSensorClock = false;
    uint32_t uXferCount = 0;
    int iResets = 0, iClearHalts = 0;
    TimePoint tLastReset{};

    std::vector<RequestRecord> vLog;
    bool bLogRequests = true;
    std::map<uint8_t, Fault> mFaults;
    std::map<uint8_t, std::pair<std::chrono::milliseconds, int>> mSlow; // delay, times left (-1: all)
    std::vector<uint8_t> vHoldCodes; // HoldRequests
    bool bHoldReset = false;         // HoldNextReset
    std::vector<HeldRecord> vHeldLog;
    std::deque<FrameFault> dqFrameFaults;
    bool bSilent = false;
    bool bMuteAtReset = false, bMuted = false; // StopAnsweringAtReset
    int iFramesBeforeSilence = 0; // SilenceAfter: frames left to start (0: no count)
    bool bFaultResends = false;
    int iRefuseDiscards = 0;

    // Frame generator.
    bool bHalted = false;
    bool bGateWasOpen = false;
    bool bDdrReady = true;
    bool bHaveFrame = false;
    Frame cur;
    bool bHeld = false;
    Frame held;
    bool bResendPending = false;
    size_t szTriggers = 0;
    uint16_t usNextCounter;
    TimePoint tNextFrame{};
    TimePoint tLinkEnd{};  // when the link has carried every byte sent so far
    uint64_t u64Sent = 0, u64Resent = 0;
    std::deque<FrameStart> dqFrameStarts;
    std::vector<uint8_t> vPattern;  // 64 KiB of pattern for usPatternCounter
    uint16_t usPatternCounter = 0;
    bool bPatternValid = false;

    // Thermal model (mutable: reading the temperature advances it).
    mutable double dTemp;
    mutable TimePoint tThermal;
    double dHumidity;
    uint8_t ucDac = 255;
};

// Where a camera is plugged: the bus number and the port numbers from its root hub.
struct PortPath {
    int iBus = 1;
    std::vector<uint8_t> vPorts;
};

// Completes the port path of a camera to be plugged beside the cameras at
// vTaken: an empty path takes the lowest root port of its bus that no camera
// and no hub of vHubs (their port paths) uses. Returns false, and prints why,
// when the bus or path is malformed or the path is taken (a camera's path and
// the new one, one the start of the other).
bool ChoosePortPath(const std::vector<PortPath>& vTaken, const std::vector<PortPath>& vHubs, PortPath* pPlace);

// A set of USB buses holding simulated cameras. One Bus at a time per process.
class Bus {
public:
    struct Options {
        // The program that uses the cameras is this process: frame data are
        // written straight into its transfer buffers (fast). Set false when a
        // child process is the USB client (tools that run another program).
        bool bInProcess = true;
    };

    Bus();
    explicit Bus(const Options& options);
    ~Bus(); // unplugs every camera and removes the buses
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Whether simulated devices can be served (the process runs under umockdev-wrapper).
    static bool Available();

    // Plugs a camera in at the port path (port numbers from the root hub of
    // busNumber; hubs on the way are created). An empty path takes the next
    // free root port. Returns null (and prints why) when the port is taken or
    // the device cannot be created. The profile's extensions are attached to
    // the camera once it is plugged.
    Camera* Plug(const CameraProfile& profile, std::vector<uint8_t> ports = {}, int busNumber = 1);

    std::vector<Camera*> Cameras() const;

    // The order in which libusb lists the cameras. A libusb context lists the
    // devices last-found-first: those it found in its first scan (sysfs path
    // order, by default the reverse of the port-path order), then, in front of
    // them, each device plugged while it runs (the reverse of the plug order).
    // Present() places the cameras' sysfs records so that every context that
    // starts afterwards lists these cameras first, in the given order, and the
    // others after them in the default order; Present({}) returns to the
    // default. Cameras keep their ports, addresses and open handles; each
    // moved record announces itself ("add"), which contexts already running
    // ignore (they know the device), so they keep their lists. A context that
    // starts while such an event is still on its way may take the camera in
    // before its scan and list it last. The order holds across unplugs and
    // plugs of these cameras.
    void Present(const std::vector<Camera*>& vOrder);

    // Sysfs root of the test bed (for diagnostics).
    std::string SysRoot() const;

    struct Impl;

private:
    friend class Camera;
    friend std::recursive_mutex& BusMutex(Bus& bus);
    friend void BusKick(Bus& bus);
    friend void BusUnplug(Bus& bus, Camera& cam);
    friend bool BusReplug(Bus& bus, Camera& cam);
    friend void BusLetGo(Bus& bus, Camera& cam);
    Camera* PlugLocked(const CameraProfile& profile, std::vector<uint8_t> ports, int busNumber);
    std::unique_ptr<Impl> pImpl;
};

} // namespace sim

#endif // EKR_SIM_H
