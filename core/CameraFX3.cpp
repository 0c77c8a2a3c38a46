// CCameraFX3: life of the transport, vendor requests, register accessors,
// versions, endpoint and device reset.
//
// Every control request follows one rule: lock mtxUsb, test bDeviceOpen, make one
// synchronous control transfer, unlock; the request succeeded when the whole data
// stage went through: an answer with fewer bytes than asked is a failed read, so no
// caller takes a half-filled buffer for a value. Nothing here retries; callers that
// want retries make them.
#include "CameraFX3.h"

#include <cstring>
#include <mutex>
#include <new>

#include "EKRCamera2.h"
#include "EKRLog.h"
#include "Version.h"
#include "linuxstubs.h"

namespace {

const char* const kBuildStamp = "05291750";

// The 16-bit reads of the camera answer big-endian.
unsigned short BigEndian16(const unsigned char* b)
{
    return static_cast<unsigned short>(b[0] * 256 + b[1]);
}

// Bits first..last inclusive; empty when first > last or first is past bit 15.
unsigned short BitMask16(unsigned char first, unsigned char last)
{
    unsigned short mask = 0;
    for (unsigned int bit = first; bit <= last && bit < 16; bit++)
        mask = static_cast<unsigned short>(mask | (1u << bit));
    return mask;
}

}  // namespace

CCameraFX3::CCameraFX3()
    : ucFPGARegShadow{},
      bDeviceOpen(false),
      pUsbContext(nullptr),
      pUsbHandle(nullptr),
      bXferDone(false),
      iXferLastLen(-1),
      iXferStatus(0),
      iXferTotal(0),
      ucFirmwareVer(0),
      usFPGAModel(0),
      ucFPGAVer{},
      iCameraPID(-1),
      iXferNum(0),
      iXferMaxInFlight(0),
      iXferStep(0),
      pXferBase(nullptr),
      iTrigNum(0),
      iXferLate(0)
{
    DbgPrint(-1, "CCameraFX3", "EKRCamera SDK Ver: %s, build: %s\n", kEKRVersion, kBuildStamp);
    if (libusb_init(&pUsbContext) == 0) {
        DbgPrint(-1, "CCameraFX3", "libusb_init OK\n");
    } else {
        DbgPrint(-1, "CCameraFX3", "libusb_init fail!\n");
        pUsbContext = nullptr;
    }
}

CCameraFX3::~CCameraFX3()
{
    DbgPrint(-1, "~CCameraFX3", "~CCameraFX3\n");
    // The capture threads release their sets before the object goes; should one
    // still exist, nothing is freed under libusb (see the transfer engine).
    releaseAsyncXfer();
    finishAsyncXfer(iTrigNum);
    if (pUsbContext) {
        libusb_exit(pUsbContext);
        pUsbContext = nullptr;
    }
}

void CCameraFX3::CloseDevice()
{
    std::lock_guard<CMutex> lock(mtxUsb);
    if (!bDeviceOpen)
        return;
    libusb_close(pUsbHandle);
    pUsbHandle = nullptr;
    bDeviceOpen = false;
}

void CCameraFX3::NoteNoDevice(int rc)
{
    if (rc == LIBUSB_ERROR_NO_DEVICE)
        bDeviceGone = true;
}

void CCameraFX3::CameraPID(int pid)
{
    iCameraPID = pid;
}

bool CCameraFX3::OpenBoundDevice(unsigned short vid, unsigned short pid, unsigned char index)
{
    if (!pUsbContext)
        return false;
    libusb_device_handle* handle = nullptr;
    if (pszDevicePath[0] != '\0') {
        handle = libusb_open_device_with_vid_pid_port(pUsbContext, vid, pid, pszDevicePath);
    } else {
        handle = libusb_open_device_with_vid_pid_index(pUsbContext, vid, pid, index);
        if (handle)
            MakePortPath(libusb_get_device(handle), pszDevicePath, USB_PORT_PATH_LEN);
    }
    if (!handle)
        return false;
    libusb_set_configuration(handle, 1);
    libusb_claim_interface(handle, 0);
    std::lock_guard<CMutex> lock(mtxUsb);
    pUsbHandle = handle;
    bDeviceGone = false;
    bDeviceOpen = true;
    return true;
}

// ---------------------------------------------------------------------------
// Public calls cut short by a close

namespace {
// The camera whose public call the thread runs, and whether that call was
// cut short.
thread_local const CCameraFX3* tlsCallCamera = nullptr;
thread_local bool tlsCallCut = false;
} // namespace

CCameraFX3::CallScope::CallScope(const CCameraFX3* pCam) : pOuterCam(tlsCallCamera), bOuterCut(tlsCallCut)
{
    tlsCallCamera = pCam;
    tlsCallCut = false;
}

CCameraFX3::CallScope::~CallScope()
{
    // A call made inside another (EKRInitCamera sets the format) cuts the
    // outer one short with it.
    const bool cut = tlsCallCut;
    tlsCallCamera = pOuterCam;
    tlsCallCut = bOuterCut || cut;
}

bool CCameraFX3::CallScope::Cut() const
{
    return tlsCallCut;
}

bool CCameraFX3::CallCut() const
{
    if (tlsCallCamera != this || !bCallsCut.load())
        return false;
    tlsCallCut = true;
    return true;
}

namespace {
// The camera whose capture thread the running thread is, its run flag, and
// whether a request went unanswered once the thread was told to stop.
thread_local const CCameraFX3* tlsCaptureCamera = nullptr;
thread_local const std::atomic<bool>* tlsCaptureRun = nullptr;
thread_local bool tlsCaptureGaveUp = false;
} // namespace

CCameraFX3::CaptureThreadScope::CaptureThreadScope(const CCameraFX3* pCam, const std::atomic<bool>* run)
{
    tlsCaptureCamera = pCam;
    tlsCaptureRun = run;
    tlsCaptureGaveUp = false;
}

CCameraFX3::CaptureThreadScope::~CaptureThreadScope()
{
    tlsCaptureCamera = nullptr;
    tlsCaptureRun = nullptr;
    tlsCaptureGaveUp = false;
}

bool CCameraFX3::RequestsEnded() const
{
    return CallCut() || (tlsCaptureCamera == this && tlsCaptureGaveUp);
}

void CCameraFX3::NoteUnanswered(int rc) const
{
    if (rc == LIBUSB_ERROR_TIMEOUT && tlsCaptureCamera == this && tlsCaptureRun != nullptr && !tlsCaptureRun->load()) {
        if (!tlsCaptureGaveUp)
            DbgPrint(-1, "CaptureThread", "told to stop, the camera does not answer: no further request\n");
        tlsCaptureGaveUp = true;
    }
}

unsigned int CCameraFX3::RequestInFlight() const
{
    return uRequestInFlight.load();
}

namespace {
// Marks a request of the camera under way for the scope, with the next
// number (never 0); the caller holds mtxUsb, so one at a time.
class RequestUnderWay {
public:
    RequestUnderWay(std::atomic<unsigned int>& inFlight, std::atomic<unsigned int>& sent) : uInFlight(inFlight)
    {
        unsigned int number = sent.load() + 1;
        if (number == 0)
            number = 1;
        sent = number;
        uInFlight = number;
    }
    ~RequestUnderWay() { uInFlight = 0; }
    RequestUnderWay(const RequestUnderWay&) = delete;
    RequestUnderWay& operator=(const RequestUnderWay&) = delete;

private:
    std::atomic<unsigned int>& uInFlight;
};
} // namespace

// ---------------------------------------------------------------------------
// Vendor requests

bool CCameraFX3::SendCMD(unsigned char request)
{
    if (RequestsEnded())
        return false;
    std::lock_guard<CMutex> lock(mtxUsb);
    if (!bDeviceOpen || RequestsEnded())
        return false;
    const RequestUnderWay underWay(uRequestInFlight, uRequestsSent);
    int rc = libusb_control_transfer(pUsbHandle, static_cast<int>(LIBUSB_REQUEST_TYPE_VENDOR) | LIBUSB_RECIPIENT_DEVICE |
                                                     LIBUSB_ENDPOINT_OUT,
                                     request, 0, 0, nullptr, 0, USB_TIMEOUT_SHORT_MS);
    NoteNoDevice(rc);
    NoteUnanswered(rc);
    return rc >= 0;
}

bool CCameraFX3::SendCMD(unsigned char request, unsigned short value, unsigned short index, bool in,
                         unsigned char* data, long length)
{
    // A control request's data stage carries at most 65,535 bytes: a longer
    // length is refused, never sent short and reported as sent.
    if (length < 0 || length > 0xFFFF) {
        DbgPrint(-1, "SendCMD", "request 0x%x: data length %ld out of range\n", request, length);
        return false;
    }
    const uint16_t wLength = static_cast<uint16_t>(length);
    // A data stage needs a buffer: refuse rather than let libusb touch address 0.
    if (wLength != 0 && data == nullptr)
        return false;
    if (RequestsEnded())
        return false;
    std::lock_guard<CMutex> lock(mtxUsb);
    if (!bDeviceOpen || RequestsEnded())
        return false;
    const uint8_t type = static_cast<int>(LIBUSB_REQUEST_TYPE_VENDOR) | LIBUSB_RECIPIENT_DEVICE |
                         (in ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT);
    const RequestUnderWay underWay(uRequestInFlight, uRequestsSent);
    int rc = libusb_control_transfer(pUsbHandle, type, request, value, index, data, wLength,
                                     USB_TIMEOUT_LONG_MS);
    NoteNoDevice(rc);
    NoteUnanswered(rc);
    return rc >= 0 && rc >= wLength;
}

bool CCameraFX3::WriteCameraRegister(unsigned short reg, unsigned short value)
{
    return SendCMD(REQ_WRITE_REG16, reg, value, false, nullptr, 0);
}

bool CCameraFX3::ReadCameraRegister(unsigned short reg, unsigned short* value)
{
    unsigned char b[2] = {0, 0};
    bool ok = SendCMD(REQ_READ_REG16, reg, 0, true, b, 2);
    if (value)
        *value = ok ? BigEndian16(b) : 0;  // a failed read yields 0
    return ok;
}

bool CCameraFX3::WriteCameraRegisterByte(unsigned short reg, unsigned char value)
{
    return SendCMD(REQ_WRITE_REG8, reg, value, false, nullptr, 0);
}

bool CCameraFX3::ReadCameraRegisterByte(unsigned short reg, unsigned char* value)
{
    unsigned char b = 0;
    bool ok = SendCMD(REQ_READ_REG8, reg, 0, true, &b, 1);
    if (value)
        *value = ok ? b : 0;
    return ok;
}

bool CCameraFX3::WriteSONYREG(unsigned short reg, unsigned char value)
{
    return WriteCameraRegisterByte(reg, value);
}

bool CCameraFX3::ReadSONYREG(unsigned short reg, unsigned char* value)
{
    return ReadCameraRegisterByte(reg, value);
}

bool CCameraFX3::WriteFPGAREG(unsigned short reg, unsigned short value)
{
    return SendCMD(REQ_WRITE_FPGA, reg, value, false, nullptr, 0);
}

bool CCameraFX3::ReadFPGAREG(unsigned short reg, unsigned char* value)
{
    // Callers preset *value: a request that fails (or brings no byte) leaves it
    // as it was.
    unsigned char b = 0;
    if (!SendCMD(REQ_READ_FPGA, reg, 0, true, &b, 1))
        return false;
    if (value)
        *value = b;
    return true;
}

bool CCameraFX3::ReadSpecialRegister(unsigned char request, unsigned short value, unsigned short* out)
{
    unsigned char b[2] = {0, 0};
    bool ok = SendCMD(request, value, 0, true, b, 2);
    if (out)
        *out = ok ? BigEndian16(b) : 0;
    return ok;
}

bool CCameraFX3::EnableGPIF32DQ(bool on)
{
    return SendCMD(REQ_GPIF_32BIT, on ? 1 : 0, 0, false, nullptr, 0);
}

bool CCameraFX3::GetGPIFStatus(unsigned char* status)
{
    unsigned char b = 0;
    bool ok = SendCMD(REQ_GET_GPIF_STATUS, 0, 0, true, &b, 1);
    if (status)
        *status = ok ? b : 0;
    return ok;
}

bool CCameraFX3::GetMainBoardType(unsigned char* type)
{
    return ReadFPGAREG(FPGA_REG_BOARD, type);
}

bool CCameraFX3::IsUSB3Host()
{
    unsigned char b = 0;
    return SendCMD(REQ_GET_USB3_HOST, 0, 0, true, &b, 1) && b == 1;
}

bool CCameraFX3::WriteCameraRegister_B(unsigned short reg, unsigned char firstBit, unsigned char lastBit,
                                       unsigned short value)
{
    const unsigned short mask = BitMask16(firstBit, lastBit);
    std::lock_guard<CMutex> lock(mtxUsb);  // the read and the write as one step
    unsigned short old = 0;
    ReadCameraRegister(reg, &old);  // a failed read counts as 0
    const unsigned int shifted = firstBit < 16 ? (static_cast<unsigned int>(value) << firstBit) : 0;
    return WriteCameraRegister(reg, static_cast<unsigned short>((old & ~mask) | (shifted & mask)));
}

bool CCameraFX3::WriteCameraRegisterByte_B(unsigned short reg, unsigned char firstBit, unsigned char lastBit,
                                           unsigned char value)
{
    // The 8-bit twin; like the 16-bit form the mask includes lastBit.
    const unsigned char mask = static_cast<unsigned char>(BitMask16(firstBit, lastBit > 7 ? 7 : lastBit));
    std::lock_guard<CMutex> lock(mtxUsb);
    unsigned char old = 0;
    ReadCameraRegisterByte(reg, &old);
    const unsigned int shifted = firstBit < 8 ? (static_cast<unsigned int>(value) << firstBit) : 0;
    return WriteCameraRegisterByte(reg, static_cast<unsigned char>((old & ~mask) | (shifted & mask)));
}

// ---------------------------------------------------------------------------
// Versions

bool CCameraFX3::GetFirmwareVer(unsigned char* version)
{
    unsigned char b[2] = {0, 0};
    bool ok = SendCMD(REQ_GET_FW_VERSION, 0, 0, true, b, 2);
    unsigned char v = 0x10;  // no 'V' (or no whole answer): the oldest firmware
    if (ok && b[0] == 'V') {
        v = b[1];
        if (v <= 15)
            v = static_cast<unsigned char>(v * 16);  // single-digit versions: 0x05 means 0x50
    }
    if (version)
        *version = v;
    DbgPrint(-1, "GetFirmwareVer", "Ver return %d: 0x%02X\n", ok ? 1 : 0, v);
    return ok;
}

bool CCameraFX3::GetFPGAVer(unsigned short* model, unsigned char* version)
{
    // One register missing makes the whole version unknown: the outputs (the
    // caller's cache) are written only when every read brought its byte.
    unsigned char board = 0;
    bool ok = ReadFPGAREG(FPGA_REG_BOARD, &board);
    unsigned char r1D = 0, r1E = 0, r1F = 0, first = 0, second = 0;
    unsigned short m = 0;
    if (board <= 2) {
        ok = ReadFPGAREG(0x1D, &r1D) && ok;
        ok = ReadFPGAREG(0x1E, &first) && ok;
        ok = ReadFPGAREG(0x1F, &second) && ok;
        m = r1D;
    } else {
        ok = ReadFPGAREG(0x1D, &r1D) && ok;
        ok = ReadFPGAREG(0x1E, &r1E) && ok;
        ok = ReadFPGAREG(0x1F, &r1F) && ok;  // read and ignored on this layout
        ok = ReadFPGAREG(0x20, &first) && ok;
        ok = ReadFPGAREG(0x21, &second) && ok;
        m = static_cast<unsigned short>(r1D | (r1E << 8));
    }
    if (!ok)
        return false;
    if (model)
        *model = m;
    if (version) {
        version[0] = first >> 4;
        version[1] = first & 0x0F;
        version[2] = second >> 4;
        version[3] = second & 0x0F;
    }
    return true;
}

void CCameraFX3::GetFPGAVerVal(unsigned short* model, unsigned char* version)
{
    if (model)
        *model = usFPGAModel;
    if (version)
        memcpy(version, ucFPGAVer, sizeof(ucFPGAVer));
}

bool CCameraFX3::GetFirmwareVer()
{
    unsigned char v = 0;
    bool ok = GetFirmwareVer(&v);
    if (ok)
        DbgPrint(-1, "GetFirmwareVer", "Get firmware ver: 0x%x\n", v);
    else
        DbgPrint(-1, "GetFirmwareVer", "Failed to get firmware ver. The USB transmission is disconnected\n");
    return ok;
}

bool CCameraFX3::GetFPGAVer()
{
    unsigned char v[4] = {0, 0, 0, 0};
    bool ok = GetFPGAVer(&usFPGAModel, v);
    if (ok)
        DbgPrint(-1, "GetFPGAVer", "Get fpga model:%d, fpga ver: %x.%x.%x.%x\n", usFPGAModel, v[0], v[1], v[2],
                 v[3]);
    else
        DbgPrint(-1, "GetFPGAVer", "Failed to get fpga ver.\n");
    return ok;
}

// ---------------------------------------------------------------------------
// Endpoint and device

bool CCameraFX3::ResetEndPoint(unsigned char endpoint)
{
    if (RequestsEnded())
        return false;
    std::lock_guard<CMutex> lock(mtxUsb);
    if (!bDeviceOpen || RequestsEnded())
        return false;
    const RequestUnderWay underWay(uRequestInFlight, uRequestsSent);
    const int rc = libusb_clear_halt(pUsbHandle, endpoint);
    NoteNoDevice(rc);
    NoteUnanswered(rc);
    return true;
}

bool CCameraFX3::ResetDevice()
{
    if (RequestsEnded())
        return false;
    std::lock_guard<CMutex> lock(mtxUsb);
    if (!bDeviceOpen || RequestsEnded())
        return false;
    const RequestUnderWay underWay(uRequestInFlight, uRequestsSent);
    NoteNoDevice(libusb_reset_device(pUsbHandle));
    DbgPrint(-1, "ResetDevice", "ResetDevice\n");
    return true;
}

bool CCameraFX3::SetXferSize(unsigned int /*size*/)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    return bDeviceOpen;
}
