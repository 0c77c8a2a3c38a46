/*
 * The simulated camera: USB controller, FPGA, sensor register files, SPI flash,
 * thermal model and frame generator, independent of any USB transport.
 *
 * The transport (SimBus.cpp) hands every control request to HandleControl and
 * asks ServiceBulkIn to fill bulk IN transfers one after the other. The frame
 * generator keeps one frame in flight:
 *   - a frame may start when the stream gate is open and the camera is not
 *     silenced; in trigger mode (FPGA control bit 7) only for a pending trigger
 *     (a falling edge of sensor-interface bit 0 or ExternalTrigger), otherwise
 *     no earlier than one frame interval after the previous frame started;
 *   - its bytes become available at the link rate from its start, so a
 *     transfer completes no earlier than its last byte would arrive;
 *   - a transfer takes at most the rest of the frame: the transfer that ends a
 *     frame is short unless the frame fills it exactly;
 *   - with the DDR buffer in use (format bit 6 clear) the intact frame stays
 *     held after it was sent, and a write of buffer bit 0 sends it again.
 * Stopping the stream, a reset or a clear-halt abandons a partial frame, so the
 * next transfer starts at a frame boundary; registers keep their values.
 */
#include "SimInternal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

constexpr uint8_t kCtrlTriggerMode = 0x80;
// Erase unit of the flash, 64 KiB: sector 2 covers 0x20000 to 0x2FFFF.
constexpr size_t kSectorBytes = 0x10000;
// How long the camera's buffers bridge a host that is not reading: within it
// the link keeps its rate across the host's pauses between transfers.
constexpr std::chrono::milliseconds kLinkBuffer(2);

// Registers that a host write leaves unchanged. WriteFpgaReg drops such a write silently, so the
// request still succeeds; SetFpga and the profile's initial values bypass this check.
bool IsReadOnlyFpga(uint8_t reg)
{
    return reg == kFpgaBoard || (reg >= kFpgaVersion && reg <= 0x21) || reg == kFpgaStatus || reg == kFpgaFanAdjust;
}

} // namespace

// An unknown class is reported on stderr but not refused: the profile keeps its default product ID
// and still takes the class name, so a caller that must reject unknown classes has to check
// beforehand, as OwnRegisterProfile does.
CameraProfile ProfileFor(const char* pszClass)
{
    CameraProfile p;
    int pid = EKRProductOfClass(pszClass);
    if (pid >= 0)
        p.usProductId = static_cast<uint16_t>(pid);
    else
        std::fprintf(stderr, "sim: no product entry for class %s\n", pszClass ? pszClass : "(null)");
    if (pszClass)
        p.strName = pszClass;
    return p;
}

// Both register files have 65536 entries, so every 16-bit register number is a valid index and the
// accessors need no range check.
Camera::Camera(Bus& b, const CameraProfile& p, int busNumber, std::vector<uint8_t> ports)
    : bus(b), profile(p), iBus(busNumber), vPorts(std::move(ports)), vSensor(65536, 0), vCamReg(65536, 0),
      usNextCounter(p.usFirstFrameCounter), dTemp(p.dAmbientC), tThermal(Clock::now()), dHumidity(p.dHumidityPct)
{
    // Flash starts erased, all 0xFF. A profile image longer than the flash is cut, and behind a
    // shorter one the rest stays erased.
    vFlash.assign(profile.szFlashBytes, 0xFF);
    std::copy_n(profile.vFlash.begin(), std::min(profile.vFlash.size(), vFlash.size()), vFlash.begin());

    // The board type decides where model and version are found. Up to type 2 the model is one byte
    // at 0x1D, followed by the versions at 0x1E and 0x1F. Above that it takes two bytes, low byte
    // first, and the versions move to 0x20 and 0x21: model 0x0234 reads as 0x34 at 0x1D and 0x02
    // at 0x1E.
    aFpga[kFpgaBoard] = profile.ucBoardType;
    if (profile.ucBoardType <= 2) {
        aFpga[0x1D] = static_cast<uint8_t>(profile.usFpgaModel);
        aFpga[0x1E] = profile.ucFpgaVersion0;
        aFpga[0x1F] = profile.ucFpgaVersion1;
    } else {
        aFpga[0x1D] = static_cast<uint8_t>(profile.usFpgaModel);
        aFpga[0x1E] = static_cast<uint8_t>(profile.usFpgaModel >> 8);
        aFpga[0x20] = profile.ucFpgaVersion0;
        aFpga[0x21] = profile.ucFpgaVersion1;
    }
    aFpga[kFpgaFanAdjust] = profile.ucFanAdjust;
    // Applied last, so that a profile's own register values win over those set above.
    for (const auto& kv : profile.mFpgaInit)
        aFpga[kv.first] = kv.second;
    // The size must match the 0xFFFF mask in CopyPattern. The contents are filled in by
    // FillFrameBytes when the first bytes are needed.
    vPattern.resize(65536);
}

Camera::~Camera() = default;

// ---- place on the bus --------------------------------------------------------

int Camera::BusNumber() const { return iBus; }

int Camera::Address() const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    return iAddress;
}

std::vector<uint8_t> Camera::Ports() const { return vPorts; }

std::string Camera::PortPath() const
{
    std::string s = "bus" + std::to_string(iBus) + ".port:";
    for (uint8_t p : vPorts)
        s += std::to_string(p) + ",";
    return s;
}

// A device path already set on the camera wins. Otherwise the path is built from the ports, one
// directory per hub level: bus 2 with ports 1 and 4 gives /sys/devices/usb2/2-1/2-1.4.
std::string Camera::SysfsPath() const
{
    {
        std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
        if (!strDevPath.empty())
            return "/sys" + strDevPath;
    }
    std::string path = "/sys/devices/usb" + std::to_string(iBus);
    std::string name = std::to_string(iBus) + "-";
    for (size_t i = 0; i < vPorts.size(); i++) {
        name += (i ? "." : "") + std::to_string(vPorts[i]);
        path += "/" + name;
    }
    return path;
}

std::string Camera::DevNode() const
{
    // Both numbers are padded to three digits, as usbfs names its nodes: bus 1, address 7 gives
    // /dev/bus/usb/001/007.
    char buf[32];
    std::snprintf(buf, sizeof buf, "/dev/bus/usb/%03d/%03d", iBus, Address());
    return buf;
}

// Bit 7 marks an IN endpoint, so the FX2 streams on endpoint 2 and the other controllers on
// endpoint 1. ServiceBulkIn stalls a transfer on any other address.
uint8_t Camera::BulkEndpoint() const { return profile.eController == Controller::FX2 ? 0x82 : 0x81; }

bool Camera::Plugged() const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    return bPlugged;
}

void Camera::Unplug()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    // Tested under the lock, so a second call, or one after an injected unplug, changes nothing.
    if (bPlugged)
        BusUnplug(bus, *this);
}

void Camera::Plug()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    if (!bPlugged)
        BusReplug(bus, *this);
}

// ---- register files ------------------------------------------------------------

uint8_t Camera::Fpga(uint8_t reg) const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    return ReadFpgaReg(reg);
}

// Joins consecutive registers, lowest byte first: 0x65, 0x04, 0x00 give 0x000465, which is 1125.
// It reads the stored bytes directly, so the computed status register is not covered here;
// register numbers wrap at 0xFF.
uint32_t Camera::FpgaValue(uint8_t reg, int bytes) const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | aFpga[(reg + i) & 0xFF];
    return v;
}

// Stores the value without the side effects of WriteFpgaReg: no read-only check, no trigger edge,
// no resend, no thermal update. The kick lets waiting transfers be looked at again, since the new
// value may open the gate or change the frame size.
void Camera::SetFpga(uint8_t reg, uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    aFpga[reg] = value;
    BusKick(bus);
}

uint8_t Camera::SensorReg(uint16_t reg) const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    return vSensor[reg];
}

// Kicks the bus because a profile's gate, frame size or interval function may depend on sensor
// registers.
void Camera::SetSensorReg(uint16_t reg, uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    vSensor[reg] = value;
    BusKick(bus);
}

uint16_t Camera::CameraReg(uint16_t reg) const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    return vCamReg[reg];
}

void Camera::SetCameraReg(uint16_t reg, uint16_t value)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    vCamReg[reg] = value;
    BusKick(bus);
}

// Evaluates the expression under the bus lock. The mutex has to be recursive: StreamOpen calls the
// profile's gate with the lock held, and such a gate calls locked getters like StreamStarted
// again.
#define SIM_GETTER(type, name, expr)                                                                                   \
    type Camera::name() const                                                                                          \
    {                                                                                                                  \
        std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));                                                       \
        return expr;                                                                                                   \
    }
// The fan bit is inverted: 0x80 set in the power register means the fan is off, while 0x40 set
// means the heater is on.
SIM_GETTER(bool, StreamStarted, bStreamStarted)
SIM_GETTER(bool, StreamOpen, GateOpen())
SIM_GETTER(bool, GpifOn, bGpifOn)
SIM_GETTER(bool, Output16, bOutput16)
SIM_GETTER(bool, SensorClockOn, bSensorClock)
SIM_GETTER(uint32_t, TransferCount, uXferCount)
SIM_GETTER(int, Resets, iResets)
SIM_GETTER(TimePoint, LastReset, tLastReset)
SIM_GETTER(int, ClearHalts, iClearHalts)
SIM_GETTER(uint16_t, NextFrameCounter, usNextCounter)
SIM_GETTER(uint64_t, FramesSent, u64Sent)
SIM_GETTER(uint64_t, FramesResent, u64Resent)
SIM_GETTER(bool, FrameHeld, (ReadFpgaReg(kFpgaStatus) & kStatusFrameHeld) != 0)
SIM_GETTER(size_t, PendingTriggers, szTriggers)
SIM_GETTER(bool, FanOn, (aFpga[kFpgaPower] & 0x80) == 0)
SIM_GETTER(bool, HeaterOn, (aFpga[kFpgaPower] & 0x40) != 0)
#undef SIM_GETTER

std::vector<FrameStart> Camera::FrameStarts() const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    return std::vector<FrameStart>(dqFrameStarts.begin(), dqFrameStarts.end());
}

// ---- request log and faults ------------------------------------------------------

std::vector<RequestRecord> Camera::Requests() const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    return vLog;
}

// Bits 5 and 6 of the request type must say vendor, so a standard request that happens to have the
// same code is left out.
std::vector<RequestRecord> Camera::Requests(uint8_t bRequest) const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    std::vector<RequestRecord> v;
    for (const auto& r : vLog)
        if (r.bRequest == bRequest && (r.bmRequestType & 0x60) == 0x40)
            v.push_back(r);
    return v;
}

// Needs no lock of its own, as Requests returns a copy. Failed requests are logged with a negative
// result, so the sign test leaves the writes that the camera accepted, in the order they came.
std::vector<RegisterWrite> Camera::RegisterWrites(uint8_t bRequest) const
{
    std::vector<RegisterWrite> v;
    for (const auto& r : Requests(bRequest))
        if (!r.IsIn() && r.iResult >= 0)
            v.push_back({r.tTime, r.wValue, r.wIndex});
    return v;
}

void Camera::ClearLog()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    vLog.clear();
    // What is still held stays in the log.
    vHeldLog.erase(std::remove_if(vHeldLog.begin(), vHeldLog.end(),
                                  [](const HeldRecord& r) { return r.tLetGo != TimePoint{}; }),
                   vHeldLog.end());
}

void Camera::SetRequestLog(bool bOn)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    bLogRequests = bOn;
    if (!bOn)
        std::vector<RequestRecord>().swap(vLog); // gives its memory back too
}

// A positive iTimes is counted down in HandleControl and the entry then vanishes; a negative one
// never runs out; zero removes the fault. A second call for the same request code replaces the
// first. iShortLength matters just for the Short kind.
void Camera::FailRequest(uint8_t bRequest, RequestFault eFault, int iTimes, int iShortLength)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    if (iTimes == 0)
        mFaults.erase(bRequest);
    else
        mFaults[bRequest] = {eFault, iTimes, iShortLength};
}

// Counts like FailRequest, but a use is spent only on a request that succeeds and is not held.
void Camera::SlowRequest(uint8_t bRequest, std::chrono::milliseconds delay, int iTimes)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    if (iTimes == 0)
        mSlow.erase(bRequest);
    else
        mSlow[bRequest] = {delay, iTimes};
}

// Requests are answered again and held ones let go, but bSilent stays as it is: after
// StopAnswering, frames return only once SetSilent or SilenceAfter lifts the silence.
void Camera::ClearRequestFaults()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    mFaults.clear();
    mSlow.clear();
    bMuteAtReset = bMuted = false;
    LetHeldGo();
}

// Stays in force until LetHeldGo is called without bHoldOn. Naming a code twice has no further
// effect.
void Camera::HoldRequests(uint8_t bRequest)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    if (std::find(vHoldCodes.begin(), vHoldCodes.end(), bRequest) == vHoldCodes.end())
        vHoldCodes.push_back(bRequest);
}

void Camera::HoldNextReset()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    bHoldReset = true;
}

// Stamps the records that are still open, recognised by their default time, and releases them on
// the bus. With bHoldOn the request codes stay listed, so later requests are held again; a reset
// hold that was armed but not yet used is dropped in both cases.
void Camera::LetHeldGo(bool bHoldOn)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    if (!bHoldOn)
        vHoldCodes.clear();
    bHoldReset = false;
    const TimePoint now = Clock::now();
    for (HeldRecord& r : vHeldLog)
        if (r.tLetGo == TimePoint{})
            r.tLetGo = now;
    BusLetGo(bus, *this);
}

std::vector<HeldRecord> Camera::Held() const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    return vHeldLog;
}

// Tests and clears the flag under one lock, so a single HoldNextReset holds exactly one reset. The
// record is left open until LetHeldGo stamps it.
bool Camera::TakeResetHold()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    if (!bHoldReset)
        return false;
    bHoldReset = false;
    vHeldLog.push_back({kHeldReset, Clock::now(), {}});
    return true;
}

// Faults queue up and are taken in order, one for each frame that starts; a resent frame takes one
// only after SetFaultResends(true).
void Camera::InjectFrameFault(const FrameFault& fault)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    dqFrameFaults.push_back(fault);
}

// Also cancels a countdown from SilenceAfter, which would otherwise silence the camera later on.
void Camera::SetSilent(bool b)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    bSilent = b;
    iFramesBeforeSilence = 0;
    BusKick(bus);
}

// With n at 3, three more new frames start and then none; resent frames are not counted. Zero or
// less silences at once. A frame already in flight is still finished, because ServiceBulkIn looks
// at bSilent only between frames.
void Camera::SilenceAfter(int n)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    iFramesBeforeSilence = n > 0 ? n : 0;
    bSilent = n <= 0;
    BusKick(bus);
}

void Camera::StopAnsweringAtReset()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    bMuteAtReset = true;
}

// Takes effect at once for both requests and frames, whereas StopAnsweringAtReset merely arms the
// same state for the next OnReset.
void Camera::StopAnswering()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    bMuted = bSilent = true;
    BusKick(bus);
}

void Camera::SetFaultResends(bool b)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    bFaultResends = b;
}

// A negative count refuses every discard until it is set anew, since TakeDiscardRefusal counts
// down only positive values.
void Camera::RefuseDiscards(int iTimes)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    iRefuseDiscards = iTimes;
}

bool Camera::TakeDiscardRefusal()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    if (iRefuseDiscards == 0)
        return false;
    if (iRefuseDiscards > 0)
        iRefuseDiscards--;
    return true;
}

// Ignored outside trigger mode, so that no triggers pile up and release a burst of frames when the
// mode is switched on.
void Camera::ExternalTrigger()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    if (aFpga[kFpgaCtrl] & kCtrlTriggerMode) {
        szTriggers++;
        BusKick(bus);
    }
}

// A resend that was asked for but has not started goes with the frame. One already in flight
// continues, as it works on its own copy.
void Camera::DropHeldFrame()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    bHeld = false;
    bResendPending = false;
}

// ---- frames ---------------------------------------------------------------------

size_t Camera::FrameBytes() const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    // A profile's own formula replaces the register calculation. Without one, 1920 by 1080 at 16
    // bits gives 4,147,200 bytes. Zero width or height gives zero, on which ServiceBulkIn waits
    // instead of starting a frame.
    if (profile.fnFrameBytes)
        return profile.fnFrameBytes(*this);
    size_t w = aFpga[kFpgaWidth] | (aFpga[kFpgaWidth + 1] << 8);
    size_t h = aFpga[kFpgaHeight] | (aFpga[kFpgaHeight + 1] << 8);
    return w * h * ((aFpga[kFpgaFormat] & kFormat16Bit) ? 2 : 1);
}

double Camera::FrameIntervalUs() const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    // A fixed interval wins over the profile's function, and that over the registers; this is why
    // OwnRegisterProfile sets the fixed one to 0.
    if (profile.dFrameIntervalUs > 0)
        return profile.dFrameIntervalUs;
    if (profile.fnFrameIntervalUs)
        return std::max(0.0, profile.fnFrameIntervalUs(*this));
    // The product of the two registers is the frame length in clocks, and the factor 1000 turns
    // kHz into microseconds: 1125 x 2200 at 74250 kHz gives about 33333 us. An unset clock yields
    // 0 rather than a division by zero, and then only the link paces the frames.
    double vmax = FpgaValue(kFpgaVmax, 3);
    double hmax = FpgaValue(kFpgaHmax, 2);
    if (profile.uSensorClockKHz == 0)
        return 0;
    return vmax * hmax * 1000.0 / profile.uSensorClockKHz;
}

// A return value of 0 means no limit, and ServiceBulkIn then skips its link timing. The fast
// default needs both an FX3 and a USB 3 host: a frame of 4,147,200 bytes takes about 10.4 ms at
// that rate and 104 ms at the slow one.
double Camera::LinkRate() const
{
    if (profile.dLinkBytesPerSec > 0)
        return profile.dLinkBytesPerSec;
    if (profile.dLinkBytesPerSec < 0)
        return 0; // unlimited
    bool superSpeed = profile.eController == Controller::FX3 && profile.bUsb3Host;
    return superSpeed ? 400e6 : 40e6;
}

// A profile's gate replaces the default test completely, so it has to check the started stream and
// the stop bit itself, as the one in OwnRegisterProfile does.
bool Camera::GateOpen() const
{
    if (profile.fnStreamGate)
        return profile.fnStreamGate(*this);
    return bStreamStarted && !(aFpga[kFpgaCtrl] & kCtrlStop);
}

bool Camera::DdrInUse() const { return profile.bDdr && !(aFpga[kFpgaFormat] & kFormatDdrBypass); }

// Drops the frame in flight only. The held copy, the counter and the frame clock stay, so the next
// frame is a new one with the next counter unless a resend is pending.
void Camera::AbandonFrame()
{
    bHaveFrame = false;
}

void Camera::FillFrameBytes(const Frame& f, size_t offset, uint8_t* dst, size_t length)
{
    // The pattern depends on the frame counter, so the table is rebuilt only when the counter
    // changes; the further transfers of a frame reuse it.
    if (!bPatternValid || usPatternCounter != f.usCounter) {
        for (size_t j = 0; j < vPattern.size(); j++)
            vPattern[j] = PatternByte(f.usCounter, j);
        usPatternCounter = f.usCounter;
        bPatternValid = true;
    }
    // Some profiles deliver rows cut out of longer sensor lines. A zero line or row length means
    // no cut, which also keeps the divisions below from dividing by zero.
    const RowsFromLines cut = profile.fnRowsFromLines ? profile.fnRowsFromLines(*this) : RowsFromLines{};
    if (cut.szLineBytes == 0 || cut.szRowBytes == 0) {
        CopyPattern(offset, dst, length);
    } else {
        // Row by row, each from its place in its line.
        size_t done = 0;
        while (done < length) {
            // Maps a position in the frame to one in the uncut lines. With lines of 2000 bytes, 40
            // skipped and rows of 1920, offset 1930 is row 1, column 10, and so comes from pattern
            // position 2000 + 40 + 10 = 2050.
            const size_t at = offset + done;
            const size_t row = at / cut.szRowBytes, column = at % cut.szRowBytes;
            const size_t k = std::min(length - done, cut.szRowBytes - column);
            CopyPattern(row * cut.szLineBytes + cut.szSkipBytes + column, dst + done, k);
            done += k;
        }
    }
    // Clears the top four bits of each 16-bit sample, whose high byte sits at an odd frame offset.
    // When a transfer starts at an odd offset, its first byte is already a high one. This must
    // precede the marks, or it would alter their bytes.
    if (profile.bPacked12In16 && bOutput16)
        for (size_t k = (offset & 1) ? 0 : 1; k < length; k += 2)
            dst[k] &= 0x0F;
    MarkFlags flags;
    flags.bBadHead = f.bBadHead;
    flags.bBadTail = f.bBadTail;
    flags.bBadCounter = f.bBadCounter;
    // Marks sit in the first and last 4 bytes of the complete frame.
    if (offset < 8 || offset + length + 8 > f.szFull)
        ApplyMarks(profile.eFrameFormat, f.usCounter, f.szFull, flags, offset, dst, length);
}

void Camera::CopyPattern(size_t from, uint8_t* dst, size_t length) const
{
    // The pattern repeats every 64 KiB.
    size_t done = 0;
    while (done < length) {
        // The mask wraps the position to the table and the minimum stops at the table's end: 10
        // bytes from position 65530 are copied as 6 and then 4.
        const size_t j = (from + done) & 0xFFFF;
        const size_t k = std::min(length - done, vPattern.size() - j);
        std::memcpy(dst + done, vPattern.data() + j, k);
        done += k;
    }
}

// Decides one transfer at the time given. A Pending result names the moment to ask again, or
// kOnChange when only a change of state can help; no data has been written then and the position
// in the frame has not moved, so asking again is harmless. A frame may have been started all the
// same, and it stays current for the next call.
BulkResult Camera::ServiceBulkIn(uint8_t endpoint, uint8_t* dst, size_t length, TimePoint now)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    const TimePoint kOnChange = TimePoint::max();
    if (!bPlugged)
        return {BulkResult::NoDevice, 0, now};
    if (endpoint != BulkEndpoint() || bHalted)
        return {BulkResult::Stall, 0, now};

    if (!bHaveFrame) {
        bool gate = GateOpen();
        if (!gate || bSilent) {
            // Remembers a closed gate so that the next opening waits a full frame time. Silence
            // with the gate open does not count as closed.
            bGateWasOpen = gate;
            return {BulkResult::Pending, 0, kOnChange};
        }
        if (!bGateWasOpen) {
            // The stream just opened: the first frame needs one frame time.
            bGateWasOpen = true;
            tNextFrame = now + std::chrono::microseconds(static_cast<long long>(FrameIntervalUs()));
        }
        // The next injected fault, applied to the frame starting now.
        // Applies the next frame fault; true when it also hits the frame the
        // FPGA sends again.
        auto takeFault = [this](Frame& f) {
            if (dqFrameFaults.empty())
                return false;
            FrameFault ff = dqFrameFaults.front();
            dqFrameFaults.pop_front();
            switch (ff.eKind) {
            case FrameFault::Short:
                // Only szBytes shrinks. The marks are placed by szFull, so a shortened frame ends
                // without its tail: 1000 bytes less 100 sends 900. A cut as long as the frame or
                // longer leaves an empty transfer.
                f.szBytes = f.szFull > ff.szBytes ? f.szFull - ff.szBytes : 0;
                break;
            case FrameFault::BadHead: f.bBadHead = true; break;
            case FrameFault::BadTail: f.bBadTail = true; break;
            case FrameFault::BadCounter: f.bBadCounter = true; break;
            case FrameFault::Stall: f.szStallAt = std::min(ff.szBytes, f.szFull); break;
            case FrameFault::Unplug: f.szUnplugAt = std::min(ff.szBytes, f.szFull); break;
            }
            return ff.bAlsoResends;
        };
        // A resend keeps the held frame's counter and takes no trigger, and it neither waits for
        // nor moves the frame clock.
        if (bResendPending && bHeld) {
            cur = held;
            cur.bResend = true;
            bResendPending = false;
            if (bFaultResends)
                takeFault(cur);
        } else {
            bResendPending = false;
            bool trigger = (aFpga[kFpgaCtrl] & kCtrlTriggerMode) != 0;
            if (trigger) {
                if (szTriggers == 0)
                    return {BulkResult::Pending, 0, kOnChange};
            } else if (now < tNextFrame) {
                return {BulkResult::Pending, 0, tNextFrame};
            }
            // A free-running frame counts as started when it was due, even if the host asked
            // later; both times go into the frame start log.
            TimePoint due = trigger ? now : tNextFrame;
            // Tested before the trigger and the counter are used up, so a size of zero costs
            // neither.
            size_t size = FrameBytes();
            if (size == 0)
                return {BulkResult::Pending, 0, kOnChange};
            if (trigger)
                szTriggers--;
            cur = Frame();
            cur.usCounter = usNextCounter++;
            cur.szFull = cur.szBytes = size;
            // Copied before the fault is applied, so that a resend normally brings the intact
            // frame.
            if (DdrInUse()) {
                held = cur;
                bHeld = true;
            }
            if (takeFault(cur) && bHeld)
                held = cur; // a fault that also hits the frame sent again
            // Counting from the due time keeps the rate steady when the host is slightly late,
            // while the limit stops missed frames from arriving in a burst. With a 10 ms interval
            // and a frame due at 100 ms, a read at 101 ms puts the next frame at 110 ms; a read at
            // 150 ms puts it at 158 ms.
            tNextFrame = std::max(due, now - kLinkBuffer) +
                         std::chrono::microseconds(static_cast<long long>(FrameIntervalUs()));
            // Bytes of a new frame cannot be on the link before the frame began.
            tLinkEnd = std::max(tLinkEnd, due);
            dqFrameStarts.push_back({cur.usCounter, due, now});
            if (dqFrameStarts.size() > kFrameStartsKept)
                dqFrameStarts.pop_front();
            if (iFramesBeforeSilence > 0 && --iFramesBeforeSilence == 0)
                bSilent = true; // this frame goes out whole, none starts after it
        }
        cur.szSent = 0;
        // The link does not idle for the host's short pauses between frames:
        // what the camera would have sent meanwhile waits in its buffer.
        cur.tStart = std::max(now - kLinkBuffer, tLinkEnd);
        bHaveFrame = true;
    }

    size_t n = std::min(length, cur.szBytes - cur.szSent);
    double rate = LinkRate();
    if (rate > 0) {
        // Timed from the start of the frame over all bytes so far, not per transfer, so late calls
        // do not add up to a slower link. At 400 MB/s the first 1,000,000 bytes are due after 2.5
        // ms.
        auto due = cur.tStart + std::chrono::nanoseconds(static_cast<long long>((cur.szSent + n) * 1e9 / rate));
        if (due > now)
            return {BulkResult::Pending, 0, due};
    }
    // The bytes before the stall point are still delivered, and the endpoint stays halted until a
    // clear-halt or a reset. A stall point at or beyond the end of the frame has no effect.
    if (cur.szStallAt != SIZE_MAX && cur.szStallAt <= cur.szSent + n && cur.szStallAt < cur.szBytes) {
        size_t k = cur.szStallAt - cur.szSent;
        FillFrameBytes(cur, cur.szSent, dst, k);
        bHalted = true;
        AbandonFrame();
        return {BulkResult::Stall, k, now};
    }
    // In contrast to a stall, an unplug point at the very end of the frame does count: the last
    // bytes arrive and the camera is gone.
    if (cur.szUnplugAt != SIZE_MAX && cur.szUnplugAt <= cur.szSent + n) {
        size_t k = cur.szUnplugAt - cur.szSent;
        FillFrameBytes(cur, cur.szSent, dst, k);
        AbandonFrame();
        BusUnplug(bus, *this);
        return {BulkResult::NoDevice, k, now};
    }
    FillFrameBytes(cur, cur.szSent, dst, n);
    cur.szSent += n;
    // The next frame queues behind this moment, so two frames never share link time.
    if (rate > 0)
        tLinkEnd = cur.tStart + std::chrono::nanoseconds(static_cast<long long>(cur.szSent * 1e9 / rate));
    // Counted once the last byte is delivered, so frames that were abandoned, stalled or cut off
    // by an unplug are missing from the totals. A short frame counts as sent.
    if (cur.szSent >= cur.szBytes) {
        u64Sent++;
        if (cur.bResend)
            u64Resent++;
        bHaveFrame = false;
    }
    return {BulkResult::Complete, n, now};
}

void Camera::OnReset()
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    iResets++;
    tLastReset = Clock::now();
    // The reset itself still works; the camera falls mute after it. The flag is cleared so that
    // one call affects one reset.
    if (bMuteAtReset) {
        bMuteAtReset = false;
        bMuted = true;
        bSilent = true;
    }
    bHalted = false;
    // The started stream and pending triggers survive a reset, so frames go on with a fresh one as
    // long as the gate is open.
    AbandonFrame();
    BusKick(bus);
}

void Camera::OnClearHalt(uint8_t endpoint)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    // A clear-halt for another endpoint is neither counted nor allowed to disturb the frame in
    // flight.
    if (endpoint != BulkEndpoint())
        return;
    iClearHalts++;
    bHalted = false;
    AbandonFrame();
    BusKick(bus);
}

// ---- thermal model -------------------------------------------------------------------

void Camera::UpdateThermal(TimePoint now) const
{
    // Brings the temperature up to date on demand instead of from a timer. The step is exact for
    // constant power, so it must run before anything that changes the power; otherwise the new
    // power would apply to time already past.
    double dt = std::chrono::duration<double>(now - tThermal).count();
    tThermal = now;
    if (dt <= 0)
        return;
    // Half the cooling is lost with the fan off. At ambient 25, full power and a delta of 40, the
    // target is -15 with the fan and 5 without; starting from 25 with the fan on, one time
    // constant leads to about -0.3.
    double target = profile.dAmbientC - CoolerPowerLocked() * profile.dCoolingDeltaC * ((aFpga[kFpgaPower] & 0x80) ? 0.5 : 1.0);
    // The tiny floor avoids a division by zero and makes the temperature jump to its target
    // practically at once.
    double tau = profile.dThermalTauS > 0 ? profile.dThermalTauS : 1e-9;
    dTemp = target + (dTemp - target) * std::exp(-dt / tau);
}

// For callers that already hold the bus lock. CoolerPower is the variant that takes it.
double Camera::CoolerPowerLocked() const
{
    switch (profile.eCooler) {
    case CoolerDrive::Dac: return thermal::DacPower(ucDac);
    case CoolerDrive::Fpga: return thermal::FpgaCoolerPower(aFpga[kFpgaCoolerPower]);
    case CoolerDrive::None: break;
    }
    return 0.0;
}

double Camera::CoolerPower() const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    return CoolerPowerLocked();
}

double Camera::Temperature() const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    UpdateThermal(Clock::now());
    return dTemp;
}

void Camera::SetTemperature(double c)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    // Moves the thermal clock to now first, or the time before this call would be applied to the
    // new temperature at the next update.
    UpdateThermal(Clock::now());
    dTemp = c;
}

void Camera::SetHumidity(double pct)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    dHumidity = pct;
}

// ---- flash ------------------------------------------------------------------------------

std::vector<uint8_t> Camera::Flash(size_t offset, size_t length) const
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    // This check also keeps the subtraction below from wrapping around. A range that begins inside
    // the flash and runs past its end is shortened.
    if (offset >= vFlash.size())
        return {};
    length = std::min(length, vFlash.size() - offset);
    return std::vector<uint8_t>(vFlash.begin() + offset, vFlash.begin() + offset + length);
}

// Overwrites bytes directly, so it can set bits that a flash write request could only clear. Bytes
// beyond the end of the flash are dropped.
void Camera::SetFlash(size_t offset, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    for (size_t i = 0; i < bytes.size() && offset + i < vFlash.size(); i++)
        vFlash[offset + i] = bytes[i];
}

// ---- control requests -------------------------------------------------------------

uint8_t Camera::ReadFpgaReg(uint8_t reg) const
{
    // The status is computed from the camera's state, and the stored byte of that register is not
    // used. Bypassing the DDR hides a held frame without discarding it: once the bypass bit is
    // cleared, it shows again.
    if (reg == kFpgaStatus) {
        uint8_t s = 0;
        if (profile.bDdr && bDdrReady)
            s |= kStatusDdrReady;
        if (bHeld && DdrInUse())
            s |= kStatusFrameHeld;
        return s;
    }
    return aFpga[reg];
}

void Camera::WriteFpgaReg(uint8_t reg, uint8_t value, TimePoint now)
{
    if (IsReadOnlyFpga(reg))
        return;
    uint8_t old = aFpga[reg];
    // The time up to now must be settled with the old power or fan setting before the register
    // changes.
    if (reg == kFpgaCoolerPower || reg == kFpgaPower)
        UpdateThermal(now);
    aFpga[reg] = value;
    switch (reg) {
    case kFpgaCtrl:
        // Acts only when the stop bit goes from 0 to 1. Marking the gate closed here makes a
        // restart wait a full frame time even if no transfer was serviced in between.
        if ((value & kCtrlStop) && !(old & kCtrlStop)) {
            AbandonFrame();
            bGateWasOpen = false;
        }
        break;
    case kFpgaSensorIf:
        // The falling edge of the trigger signal ends an exposure: one frame.
        if ((old & 0x01) && !(value & 0x01) && (aFpga[kFpgaCtrl] & kCtrlTriggerMode))
            szTriggers++;
        break;
    case kFpgaBuffer:
        // Only the exact value 0x80 re-initialises the DDR; 0x81 falls through to the resend
        // branch. Without a held frame a resend request is ignored.
        if (value == 0x80) {
            bDdrReady = true;
        } else if (value & 0x01) {
            if (bHeld && DdrInUse()) {
                bResendPending = true;
                // The partial frame has to go, as ServiceBulkIn looks at the pending resend only
                // when no frame is in flight.
                AbandonFrame();
            }
        }
        break;
    default:
        break;
    }
}

// Carries out a control request and logs it. Unplugged comes before mute, mute before an injected
// fault, and the fault before the real handling. The data buffer must have room for wLength bytes,
// which are sent in or taken out of it.
ControlResult Camera::HandleControl(const uint8_t* setup, uint8_t* data, TimePoint now)
{
    std::lock_guard<std::recursive_mutex> lk(BusMutex(bus));
    RequestRecord rec;
    rec.tTime = now;
    rec.bmRequestType = setup[0];
    rec.bRequest = setup[1];
    rec.wValue = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
    rec.wIndex = static_cast<uint16_t>(setup[4] | (setup[5] << 8));
    rec.wLength = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
    // OUT data is recorded before the request runs; IN data is recorded at the end, when it exists
    // and its length is known.
    if (!rec.IsIn())
        rec.vData.assign(data, data + rec.wLength);

    ControlResult res{ControlResult::Ok, 0};
    bool vendor = (setup[0] & 0x60) == 0x40;
    // Faults apply to vendor requests alone, so enumeration by standard requests keeps working.
    auto fault = vendor ? mFaults.find(setup[1]) : mFaults.end();
    if (!bPlugged) {
        res = {ControlResult::NoDevice, 0};
    } else if (vendor && bMuted) {
        res = {ControlResult::NoAnswer, 0};
    } else if (fault != mFaults.end() && fault->second.eKind != RequestFault::Short) {
        res = {fault->second.eKind == RequestFault::Stall ? ControlResult::Stall : ControlResult::NoAnswer, 0};
    } else {
        res = vendor ? Vendor(setup, data, now) : Standard(setup, data);
        // A Short fault lets the request run with all its effects and merely trims the length
        // reported, never below zero.
        if (fault != mFaults.end() && res.eStatus == ControlResult::Ok && rec.IsIn())
            res.iLength = std::min(res.iLength, std::max(0, fault->second.iShortLength));
        if (profile.bFrameClockFromGate && vendor && !bHaveFrame) {
            // A free-running sensor times its first frame from the moment
            // the stream opens, whether or not the host reads yet.
            const bool gate = GateOpen() && !bSilent;
            // Moves the frame clock at the opening of the gate and marks it open, so that
            // ServiceBulkIn does not start the wait again at the first read.
            if (gate && !bGateWasOpen)
                tNextFrame = now + std::chrono::microseconds(static_cast<long long>(FrameIntervalUs()));
            bGateWasOpen = gate;
        }
    }
    // A matching request uses up one count even if the camera was unplugged or mute.
    if (fault != mFaults.end() && fault->second.iTimes > 0 && --fault->second.iTimes == 0)
        mFaults.erase(fault);
    if (vendor && res.eStatus == ControlResult::Ok &&
        std::find(vHoldCodes.begin(), vHoldCodes.end(), setup[1]) != vHoldCodes.end()) {
        // A held request has already taken effect; the mark concerns its answer. Failed requests
        // are not held.
        res.bHeld = true;
        vHeldLog.push_back({setup[1], now, {}});
    }
    auto slow = vendor ? mSlow.find(setup[1]) : mSlow.end();
    if (slow != mSlow.end() && res.eStatus == ControlResult::Ok && !res.bHeld) {
        res.tAnswer = now + slow->second.first;
        if (slow->second.second > 0 && --slow->second.second == 0)
            mSlow.erase(slow);
    }

    // Failures are logged as negative errno values, so the sign alone separates them from
    // transferred lengths.
    switch (res.eStatus) {
    case ControlResult::Ok:
        rec.iResult = res.iLength;
        if (rec.IsIn())
            rec.vData.assign(data, data + res.iLength);
        break;
    case ControlResult::Stall: rec.iResult = -EPIPE; break;
    case ControlResult::NoAnswer: rec.iResult = -ETIMEDOUT; break;
    case ControlResult::NoDevice: rec.iResult = -ENODEV; break;
    }
    if (bLogRequests)
        vLog.push_back(std::move(rec));
    // Any request may have opened the gate, added a trigger or changed the frame size, so pending
    // transfers are looked at again.
    BusKick(bus);
    return res;
}

// Returns the 18-byte device descriptor followed directly by the configuration; Standard splits
// the two at that offset, so the first part must keep its length.
std::vector<uint8_t> Camera::Descriptors() const
{
    bool superSpeed = profile.eController == Controller::FX3 && profile.bUsb3Host;
    uint16_t bcdUsb = profile.eController == Controller::FX2 ? 0x0200 : (superSpeed ? 0x0300 : 0x0210);
    uint16_t mps = superSpeed ? 1024 : 512;
    // For SuperSpeed the packet size of endpoint 0 is given as an exponent, 9 for 512 bytes;
    // otherwise it is the plain 64.
    std::vector<uint8_t> d = {
        18, 1, uint8_t(bcdUsb), uint8_t(bcdUsb >> 8), 0, 0, 0, uint8_t(superSpeed ? 9 : 64),
        uint8_t(profile.usVendorId), uint8_t(profile.usVendorId >> 8),
        uint8_t(profile.usProductId), uint8_t(profile.usProductId >> 8),
        uint8_t(profile.usDeviceRelease), uint8_t(profile.usDeviceRelease >> 8), 1, 2, 0, 1,
    };
    // Must equal the bytes that follow: 25 for configuration, interface and endpoint, or 31 with
    // the SuperSpeed endpoint companion.
    uint16_t total = 9 + 9 + 7 + (superSpeed ? 6 : 0);
    const uint8_t cfg[] = {9, 2, uint8_t(total), uint8_t(total >> 8), 1, 1, 0, 0x80, 50,
                           9, 4, 0, 0, 1, 0xFF, 0, 0, 0,
                           7, 5, BulkEndpoint(), 2, uint8_t(mps), uint8_t(mps >> 8), 0};
    d.insert(d.end(), cfg, cfg + sizeof cfg);
    if (superSpeed) {
        const uint8_t companion[] = {6, 0x30, 15, 0, 0, 0};
        d.insert(d.end(), companion, companion + sizeof companion);
    }
    return d;
}

ControlResult Camera::Standard(const uint8_t* setup, uint8_t* data)
{
    uint16_t wValue = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
    uint16_t wLength = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
    // Cuts the answer to wLength, so the host's buffer is not overrun and a host may ask for the
    // first few bytes only.
    auto answer = [&](const std::vector<uint8_t>& v) {
        int n = static_cast<int>(std::min<size_t>(v.size(), wLength));
        std::memcpy(data, v.data(), n);
        return ControlResult{ControlResult::Ok, n};
    };
    switch (setup[1]) {
    case 0x00: // GET_STATUS
        if (setup[0] & 0x80)
            return answer({0, 0});
        break;
    case 0x01: // CLEAR_FEATURE
    case 0x03: // SET_FEATURE
        if (!(setup[0] & 0x80))
            return {ControlResult::Ok, 0};
        break;
    case 0x06: { // GET_DESCRIPTOR
        if (!(setup[0] & 0x80))
            break;
        std::vector<uint8_t> d = Descriptors();
        switch (wValue >> 8) {
        case 1: return answer(std::vector<uint8_t>(d.begin(), d.begin() + 18));
        case 2: return answer(std::vector<uint8_t>(d.begin() + 18, d.end()));
        case 3: {
            // String 0 lists the languages; 0x0409 is US English.
            if ((wValue & 0xFF) == 0)
                return answer({4, 3, 0x09, 0x04});
            std::string s = (wValue & 0xFF) == 1 ? "KPL" : (wValue & 0xFF) == 2 ? profile.strName : "";
            if (s.empty())
                break;
            // Header of two bytes, then two bytes per character as UTF-16, low byte first: "KPL"
            // takes 8 bytes.
            std::vector<uint8_t> v = {uint8_t(2 + 2 * s.size()), 3};
            for (char c : s) {
                v.push_back(static_cast<uint8_t>(c));
                v.push_back(0);
            }
            return answer(v);
        }
        default: break;
        }
        break;
    }
    case 0x08: // GET_CONFIGURATION
        if (setup[0] & 0x80)
            return answer({1});
        break;
    case 0x09: // SET_CONFIGURATION
        return {ControlResult::Ok, 0};
    default: break;
    }
    // Requests not answered above end here, as does a request with the wrong direction or an empty
    // string.
    return {ControlResult::Stall, 0};
}

ControlResult Camera::Vendor(const uint8_t* setup, uint8_t* data, TimePoint now)
{
    const bool in = (setup[0] & 0x80) != 0;
    const uint8_t req = setup[1];
    const uint16_t wValue = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
    const uint16_t wIndex = static_cast<uint16_t>(setup[4] | (setup[5] << 8));
    const uint16_t wLength = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
    const ControlResult ok{ControlResult::Ok, 0};
    const ControlResult stall{ControlResult::Stall, 0};
    auto answer = [&](const uint8_t* bytes, size_t n) {
        int k = static_cast<int>(std::min<size_t>(n, wLength));
        std::memcpy(data, bytes, k);
        return ControlResult{ControlResult::Ok, k};
    };
    auto flashBlocked = [&] { return profile.bFlashNeedsGpifOff && bGpifOn; };

    // The hook comes before the controller and direction checks and can therefore answer anything.
    // False means the normal handling goes on, even if the hook took note of the request, as the
    // one in SimCamReg.cpp does when it counts re-initialisations.
    if (profile.fnVendorHook) {
        ControlResult hooked{ControlResult::Ok, 0};
        if (profile.fnVendorHook(*this, setup, data, &hooked))
            return hooked;
    }

    // A USB 2.0 controller's firmware knows only the requests of its own protocol.
    if (profile.eController == Controller::FX2 && !Fx2FirmwareDefines(req))
        return stall;

    // Requests that read answer only as IN, the others only as OUT.
    switch (req) {
    // Settles the direction in one place, so the cases below need not check it. An unknown IN
    // request stalls here, an unknown OUT request at the end.
    case kReqReadHumidity: case kReqReadReg16: case kReqGetFwVersion: case kReqReadTemp: case kReqGetUsb3Host:
    case kReqReadReg8: case kReqReadFpga: case kReqSpiFlashRead: case kReqReadAdcTemp: case kReqGetSerial:
    case kReqReadAds1014: case kReqGetGpifStatus:
        if (!in)
            return stall;
        break;
    case kReqSpiFlashErase:
        break; // both directions
    default:
        if (in)
            return stall;
        break;
    }

    switch (req) {
    case kReqGetFwVersion: {
        const uint8_t v[2] = {profile.ucFirmwareTag, profile.ucFirmwareVersion};
        return answer(v, 2);
    }
    case kReqGetUsb3Host: {
        const uint8_t v = (profile.eController == Controller::FX3 && profile.bUsb3Host) ? 1 : 0;
        return answer(&v, 1);
    }
    case kReqGetSerial:
        return answer(profile.aSerial.data(), 8);
    case kReqGetGpifStatus:
        return answer(&profile.ucGpifStatus, 1);
    case kReqGuideOn:
    case kReqGuideOff:
    case kReqSensorClk24:
    case kReqSensorClk48:
        return ok;
    case kReqSensorClkStart: bSensorClock = true; return ok;
    case kReqSensorClkStop: bSensorClock = false; return ok;
    case kReqOutput8Bit: bOutput16 = false; return ok;
    case kReqOutput16Bit: bOutput16 = true; return ok;
    // The high half travels in wValue: wValue 2 with wIndex 0 is a count of 131072.
    case kReqSetXferCount: uXferCount = (uint32_t(wValue) << 16) | wIndex; return ok;
    case kReqWriteReg8: vSensor[wValue] = static_cast<uint8_t>(wIndex); return ok;
    case kReqReadReg8: return answer(&vSensor[wValue], 1);
    case kReqWriteReg16: vCamReg[wValue] = wIndex; return ok;
    case kReqReadReg16: {
        // The high byte goes first, the reverse of the words in the setup packet: 0x1234 is sent
        // as 0x12, 0x34.
        const uint8_t v[2] = {uint8_t(vCamReg[wValue] >> 8), uint8_t(vCamReg[wValue])};
        return answer(v, 2);
    }
    case kReqReadFpga: {
        // There are 256 FPGA registers; a larger number is refused instead of being cut to a wrong
        // register.
        if (wValue > 0xFF)
            return stall;
        const uint8_t v = ReadFpgaReg(static_cast<uint8_t>(wValue));
        return answer(&v, 1);
    }
    case kReqWriteFpga:
        if (wValue > 0xFF)
            return stall;
        WriteFpgaReg(static_cast<uint8_t>(wValue), static_cast<uint8_t>(wIndex), now);
        return ok;
    case kReqStartStream:
        // Only a start from the stopped state makes the first frame wait a frame time. Repeating
        // the start drops the partial frame but leaves the frame clock alone.
        if (!bStreamStarted)
            bGateWasOpen = false;
        bStreamStarted = true;
        AbandonFrame();
        return ok;
    case kReqStopStream:
        bStreamStarted = false;
        bGateWasOpen = false;
        // Triggers left over would otherwise release frames as soon as the stream is started
        // again.
        szTriggers = 0;
        AbandonFrame();
        return ok;
    case kReqGpif32Bit: bGpifOn = wValue != 0; return ok;
    case kReqSetCoolerDac:
        UpdateThermal(now);
        // Clamped rather than cut to its low byte: 300 becomes 255, not 44.
        ucDac = static_cast<uint8_t>(std::min<uint16_t>(wValue, 255));
        return ok;
    case kReqReadTemp:
    case kReqReadAdcTemp: {
        bool chip = profile.eThermometer == Thermometer::TMP100 || profile.eThermometer == Thermometer::TMP451;
        bool adc = profile.eThermometer == Thermometer::ADC081 || profile.eThermometer == Thermometer::AD7142;
        // Each of the two requests serves its own kind of thermometer, so asking for the wrong one
        // stalls.
        if ((req == kReqReadTemp && !chip) || (req == kReqReadAdcTemp && !adc))
            return stall;
        UpdateThermal(now);
        uint8_t v[2];
        thermal::Encode(profile.eThermometer, dTemp, v);
        return answer(v, 2);
    }
    case kReqReadHumidity: {
        uint8_t v[2];
        thermal::EncodeHumidity(dHumidity, v);
        return answer(v, 2);
    }
    case kReqReadAds1014: {
        uint8_t v[2];
        thermal::EncodeAds1014(profile.dAds1014Volts, v);
        return answer(v, 2);
    }
    case kReqSpiFlashWrite: {
        // wIndex counts pages of 256 bytes: 0x0100 addresses byte 0x10000. A write that would run
        // past the end is refused as a whole, and so is any write while an erase is busy.
        size_t addr = size_t(wIndex) << 8;
        if (flashBlocked() || addr + wLength > vFlash.size() || iEraseBusy > 0)
            return stall;
        // NOR flash: programming only clears bits; erase sets them again.
        for (size_t i = 0; i < wLength; i++)
            vFlash[addr + i] &= data[i];
        return {ControlResult::Ok, wLength};
    }
    case kReqSpiFlashRead: {
        size_t addr = size_t(wIndex) << 8;
        if (flashBlocked() || addr + wLength > vFlash.size() || iEraseBusy > 0)
            return stall;
        return answer(vFlash.data() + addr, wLength);
    }
    case kReqSpiFlashErase: {
        size_t sector = wIndex;
        if (flashBlocked() || (sector + 1) * kSectorBytes > vFlash.size())
            return stall;
        if (!in) {
            if (wValue != 1)
                return stall;
            // The bytes are erased at once; the busy time is simulated as a number of polls. With
            // iErasePolls 2, the status reads answer 1, 1, 0.
            std::fill_n(vFlash.begin() + sector * kSectorBytes, kSectorBytes, 0xFF);
            iEraseBusy = std::max(0, profile.iErasePolls);
            return ok;
        }
        const uint8_t busy = iEraseBusy > 0 ? 1 : 0;
        // Only polling lowers the count, so flash reads and writes stall until the host has polled
        // often enough.
        if (iEraseBusy > 0)
            iEraseBusy--;
        return answer(&busy, 1);
    }
    default:
        return stall;
    }
}

} // namespace sim
