// Controller firmware behaviour of the simulated cameras (see SimFirmware.h).
#include "SimFirmware.h"


#include <algorithm>
#include <cstring>
#include <mutex>

namespace sim {

namespace {

// Marker at the start of a synthetic camera firmware in the controller's RAM:
// an 8051 spin instruction, the text, then the version byte.
const uint8_t kSpin[2] = {0x80, 0xFE};
const char kMarker[] = "EKR SYNTHETIC FX2 CAMERA FIRMWARE";
// The text's closing NUL is not stored: 2 spin bytes plus 33 characters make 35, so the version
// byte sits at offset 35.
constexpr size_t kMarkerBytes = sizeof kSpin + sizeof kMarker - 1;

// Setup fields are little-endian: bytes 0x00, 0xE6 give 0xE600.
uint16_t Value(const uint8_t* setup) { return static_cast<uint16_t>(setup[2] | (setup[3] << 8)); }
uint16_t Index(const uint8_t* setup) { return static_cast<uint16_t>(setup[4] | (setup[5] << 8)); }
uint16_t Length(const uint8_t* setup) { return static_cast<uint16_t>(setup[6] | (setup[7] << 8)); }
bool IsIn(const uint8_t* setup) { return (setup[0] & 0x80) != 0; }
// Bits 5 and 6 hold the request type, so 0x40 (out) and 0xC0 (in) both count as vendor requests.
bool IsVendor(const uint8_t* setup) { return (setup[0] & 0x60) == 0x40; }

ControlResult Ok(int n) { return ControlResult{ControlResult::Ok, n}; }
ControlResult Stall() { return ControlResult{ControlResult::Stall, 0}; }

} // namespace

// The result must be identical on each call, because Release recognises the loader by comparing
// the RAM with a fresh copy. The two parts are joined without a gap here, but belong at RAM 0 and
// 0x0800.
std::vector<uint8_t> MakeFX2Loader()
{
    // Spin instruction, the tag text, then a deterministic filler pattern, per part.
    std::vector<uint8_t> file;
    auto part = [&file](size_t n, const char* tag, unsigned seed) {
        const size_t start = file.size();
        file.push_back(kSpin[0]);
        file.push_back(kSpin[1]);
        // A tag longer than the part is cut, so the part has exactly n bytes as long as n is at
        // least 2.
        for (size_t t = 0; tag[t] != '\0' && file.size() - start < n; ++t)
            file.push_back(static_cast<uint8_t>(tag[t]));
        unsigned x = seed;
        while (file.size() - start < n) {
            // Unsigned arithmetic wraps the same way everywhere. Seed 1 gives 0x41C67EA6 first,
            // whose bits 16 to 23 yield the byte 0xC6.
            x = x * 1103515245u + 12345u;
            file.push_back(static_cast<uint8_t>(x >> 16));
        }
    };
    part(kFX2LoaderPart1, "EKR synthetic FX2 EEPROM loader, part 1 (test data)", 0x1u);
    part(kFX2LoaderPart2, "EKR synthetic FX2 EEPROM loader, part 2 (test data)", 0x2u);
    return file;
}

// Builds an EEPROM image that WalkC2 can read: an 8-byte header, the data records, then the end
// record. Returns an empty vector when the sizes do not fit.
std::vector<uint8_t> MakeFX2Image(uint16_t usVendorId, uint16_t usProductId, uint8_t ucVersion, size_t totalBytes,
                                  int records)
{
    // Two records need 8 + 8 + 5 = 21 bytes besides their data.
    const size_t overhead = 8 + 4 * static_cast<size_t>(records) + 5;
    // The record count is tested first, since a negative one would make the overhead wrap. A
    // single record needs at least 17 + 1 + 35 + 1 = 54 bytes in total.
    if (records < 1 || totalBytes < overhead + static_cast<size_t>(records) + kMarkerBytes + 1)
        return {};
    const size_t data = totalBytes - overhead;
    std::vector<uint8_t> img;
    img.reserve(totalBytes);
    img.push_back(0xC2);
    img.push_back(static_cast<uint8_t>(usVendorId));
    img.push_back(static_cast<uint8_t>(usVendorId >> 8));
    img.push_back(static_cast<uint8_t>(usProductId));
    img.push_back(static_cast<uint8_t>(usProductId >> 8));
    img.push_back(0x00); // device release 0x0000
    img.push_back(0x00);
    img.push_back(0x04); // configuration byte
    // Records of equal size (the last one takes the remainder), each at the
    // start of its own 256-byte aligned stretch of RAM.
    const size_t each = data / static_cast<size_t>(records);
    // The last record is at most records - 1 bytes longer than the others, so adding the count
    // covers it before rounding up. With 1000 data bytes in 3 records, each is 333, the last 334
    // and the stride 512.
    const size_t stride = (each + static_cast<size_t>(records) + 0xFF) & ~size_t{0xFF};
    // The records must stay below the CPU control register, or loading their data would also write
    // the reset bit.
    if (stride * static_cast<size_t>(records) > kFX2CpuCs)
        return {};
    size_t left = data;
    for (int r = 0; r < records; ++r) {
        size_t n = r == records - 1 ? left : each;
        left -= n;
        uint16_t addr = static_cast<uint16_t>(static_cast<size_t>(r) * stride);
        img.push_back(static_cast<uint8_t>(n >> 8));
        img.push_back(static_cast<uint8_t>(n));
        img.push_back(static_cast<uint8_t>(addr >> 8));
        img.push_back(static_cast<uint8_t>(addr));
        for (size_t i = 0; i < n; ++i) {
            // The product ID and version shift the pattern, and i >> 8 keeps it from simply
            // repeating after 256 bytes.
            uint8_t b = static_cast<uint8_t>((i * 31 + r * 17 + usProductId + ucVersion * 5) ^ (i >> 8));
            if (r == 0 && i < sizeof kSpin)
                b = kSpin[i];
            else if (r == 0 && i < kMarkerBytes)
                b = static_cast<uint8_t>(kMarker[i - sizeof kSpin]);
            else if (r == 0 && i == kMarkerBytes)
                b = ucVersion;
            img.push_back(b);
        }
    }
    // The end record: length 0x8001 (end flag plus one byte), address 0xE600, and a 0 that clears
    // the reset bit. WalkC2 accepts no other length or address here.
    const uint8_t end[5] = {0x80, 0x01, 0xE6, 0x00, 0x00};
    img.insert(img.end(), end, end + 5);
    return img;
}

// Reads the records from the start of buf up to the end record; bytes after
// the end record are ignored (an EEPROM is larger than its image).
static bool WalkC2(const std::vector<uint8_t>& buf, std::vector<FX2LoadRecord>* out, size_t* endOffset)
{
    // On failure the records read so far stay in out, so callers use it only after a true result.
    out->clear();
    // 13 bytes are the 8-byte header plus a 5-byte end record, the shortest image possible.
    if (buf.size() < 13 || buf[0] != 0xC2)
        return false;
    size_t off = 8;
    while (off + 4 <= buf.size()) {
        uint16_t len = static_cast<uint16_t>((buf[off] << 8) | buf[off + 1]);
        uint16_t addr = static_cast<uint16_t>((buf[off + 2] << 8) | buf[off + 3]);
        // The top bit of the length marks the end record, so a data record can hold at most 0x7FFF
        // bytes.
        if (len & 0x8000) {
            if (len != 0x8001 || addr != kFX2CpuCs || off + 5 > buf.size())
                return false;
            *endOffset = off + 5;
            return true;
        }
        // The address check lets Boot copy a record into the 64 KB RAM without a bounds test of
        // its own. A record at 0xFFFF may hold one byte, not two.
        if (len == 0 || off + 4 + len > buf.size() || addr + len > 0x10000u)
            return false;
        out->push_back({addr, std::vector<uint8_t>(buf.begin() + static_cast<long>(off) + 4,
                                                    buf.begin() + static_cast<long>(off) + 4 + len)});
        off += 4 + len;
    }
    // The data ran out before an end record, so the image is incomplete.
    return false;
}

// Stricter than Boot: the end record must close the vector exactly, so an image with trailing
// bytes gives an empty result.
std::vector<FX2LoadRecord> FX2Records(const std::vector<uint8_t>& image)
{
    std::vector<FX2LoadRecord> recs;
    size_t end = 0;
    if (!WalkC2(image, &recs, &end) || end != image.size())
        return {};
    return recs;
}

std::optional<uint8_t> SyntheticFirmwareVersion(const std::vector<uint8_t>& ram)
{
    // The size is tested first, as the comparisons and the version read need at least 36 bytes.
    if (ram.size() <= kMarkerBytes || std::memcmp(ram.data(), kSpin, sizeof kSpin) != 0 ||
        std::memcmp(ram.data() + sizeof kSpin, kMarker, sizeof kMarker - 1) != 0)
        return std::nullopt;
    return ram[kMarkerBytes];
}

// ---------------------------------------------------------------------------
// FX2 controller

struct FX2Controller::State {
    // Held and Nothing stall vendor requests other than 0xA0, Loader serves the EEPROM, and
    // Firmware passes on what it does not answer. A state changes only in Boot, in Release or by a
    // write to the CPU control register.
    enum class Run { Held, Loader, Firmware, Nothing };

    // Guards the members below once the worker runs. Boot and Release do not lock it themselves,
    // so their caller must hold it.
    mutable std::mutex mtx;
    // Shared by the worker, Detach and WaitSettled, which wait for different conditions; hence
    // notify_all and a predicate at each wait.
    mutable std::condition_variable cv;
    Options opt;
    std::vector<uint8_t> vRam = std::vector<uint8_t>(0x10000, 0);
    // An erased EEPROM reads 0xFF, which lacks the 0xC2 signature, so Boot loads nothing from it.
    std::vector<uint8_t> vEeprom = std::vector<uint8_t>(kFX2EepromBytes, 0xFF);
    Run eRun = Run::Firmware;
    // Keeps its old value while the CPU is held or runs nothing, so it counts only together with
    // Run::Firmware.
    std::optional<uint8_t> oVersion; // answered to the version request while firmware runs
    Camera* pCamera = nullptr;
    int iCorruptReads = 0;
    int iCorruptI2CReads = 0;
    int iGone = 0, iBack = 0;
    int iCameraCalls = 0; // the worker is unplugging or plugging the camera

    // Re-enumeration worker.
    bool bPending = false, bBusy = false, bStop = false;
    std::thread worker;

    void Boot() // power-up: load the boot EEPROM's image, if any
    {
        std::fill(vRam.begin(), vRam.end(), 0);
        std::vector<FX2LoadRecord> recs;
        size_t end = 0;
        oVersion.reset();
        // The whole image is parsed before the first copy, so a damaged one leaves the RAM zeroed
        // instead of half loaded.
        if (WalkC2(vEeprom, &recs, &end)) {
            for (const FX2LoadRecord& r : recs)
                std::copy(r.vData.begin(), r.vData.end(), vRam.begin() + r.usAddr);
            oVersion = SyntheticFirmwareVersion(vRam);
        }
        // Also set without a valid image: the version is then empty and vendor requests other than
        // 0xA0 go on to the camera profile.
        eRun = Run::Firmware;
    }

    // The 8051 was released: it runs whatever the RAM holds.
    void Release()
    {
        static const std::vector<uint8_t> loader = MakeFX2Loader();
        // Both parts must match byte for byte. RAM between the end of part 1 and 0x0800 is not
        // looked at.
        if (std::equal(loader.begin(), loader.begin() + kFX2LoaderPart1, vRam.begin()) &&
            std::equal(loader.begin() + kFX2LoaderPart1, loader.end(), vRam.begin() + 0x0800)) {
            eRun = Run::Loader;
            return;
        }
        std::optional<uint8_t> v = SyntheticFirmwareVersion(vRam);
        if (!v) {
            eRun = Run::Nothing;
            return;
        }
        eRun = Run::Firmware;
        oVersion = v;
        // bPending is the order to the worker, cleared when it starts; bBusy lasts until the cycle
        // ends and is what WaitSettled watches. Both are set before the control transfer returns,
        // so a caller that waits right afterwards does not miss the cycle.
        bPending = bBusy = true; // the new firmware re-enumerates the device
        cv.notify_all();
    }

    // True means the request was answered here and result is filled in; false leaves it to the
    // camera profile.
    bool Handle(const uint8_t* setup, uint8_t* data, ControlResult* result)
    {
        if (!IsVendor(setup))
            return false;
        std::lock_guard<std::mutex> lock(mtx);
        const uint8_t req = setup[1];
        const size_t len = Length(setup);
        const size_t addr = Value(setup);
        if (req == 0xA0) { // the controller's own loader: works in every state
            // Both values come from 16-bit fields, so the sum cannot wrap in size_t. Address
            // 0xFFFF with length 2 gives 0x10001 and stalls.
            if (addr + len > vRam.size()) {
                *result = Stall();
                return true;
            }
            if (IsIn(setup)) {
                std::memcpy(data, vRam.data() + addr, len);
            } else {
                std::memcpy(vRam.data() + addr, data, len);
                // The data is already in RAM, so the new reset bit can be read from there, even
                // when the register lies inside a longer block. Writing 1 holds the CPU and a
                // later 0 releases it; a 0 while it is already running does not restart it.
                if (addr <= kFX2CpuCs && kFX2CpuCs < addr + len) {
                    if (vRam[kFX2CpuCs] & 1)
                        eRun = Run::Held;
                    else if (eRun == Run::Held)
                        Release();
                }
            }
            *result = Ok(static_cast<int>(len));
            return true;
        }
        switch (eRun) {
        case Run::Held:
        case Run::Nothing:
            *result = Stall();
            return true;
        case Run::Loader:
            // The loader knows only 0xA9, with the EEPROM offset in the value field.
            if (req != 0xA9 || addr + len > vEeprom.size()) {
                *result = Stall();
                return true;
            }
            if (IsIn(setup)) {
                std::memcpy(data, vEeprom.data() + addr, len);
                // Only the returned copy is altered, and XOR with a nonzero value always changes
                // the byte. Reads of length 0 do not use up the count.
                if (iCorruptReads > 0 && len > 0) {
                    --iCorruptReads;
                    data[0] ^= 0x5A;
                }
            } else {
                std::memcpy(vEeprom.data() + addr, data, len);
            }
            *result = Ok(static_cast<int>(len));
            return true;
        case Run::Firmware:
            // Without a known version the request falls through to the profile. A host that asks
            // for one byte gets just the 'V'.
            if (req == 0xAD && IsIn(setup) && oVersion) {
                uint8_t answer[2] = {'V', *oVersion};
                size_t n = std::min<size_t>(2, len);
                std::memcpy(data, answer, n);
                *result = Ok(static_cast<int>(n));
                return true;
            }
            return false; // the camera firmware answers as the profile says
        }
        return false;
    }

    // Calls the attached camera without holding the lock (the camera takes
    // the bus lock); Detach waits for such a call to end.
    void CallCamera(std::unique_lock<std::mutex>& lock, void (Camera::*fn)())
    {
        Camera* cam = pCamera;
        if (!cam)
            return;
        // Counted before the lock is dropped, so Detach cannot see zero between the copy of the
        // pointer and the call.
        ++iCameraCalls;
        lock.unlock();
        (cam->*fn)();
        lock.lock();
        --iCameraCalls;
        cv.notify_all();
    }

    // Each cycle waits uGoneMs, unplugs the camera, waits uBackMs and plugs it in again. The lock
    // is released during the waits and the camera calls, so requests are still served meanwhile.
    void Work()
    {
        std::unique_lock<std::mutex> lock(mtx);
        for (;;) {
            cv.wait(lock, [&] { return bStop || bPending; });
            if (bStop)
                return;
            // Cleared before the waits, so a release during this cycle orders another one.
            bPending = false;
            // A timeout returns false and carries on; true means stop, so the destructor need not
            // sit out the delay.
            if (cv.wait_for(lock, std::chrono::milliseconds(opt.uGoneMs), [&] { return bStop; }))
                return;
            CallCamera(lock, &Camera::Unplug);
            ++iGone;
            // Read only after the unplug, so SetNeverComesBack still affects a cycle already under
            // way. bBusy is cleared either way.
            if (!opt.bNeverComesBack) {
                if (cv.wait_for(lock, std::chrono::milliseconds(opt.uBackMs), [&] { return bStop; }))
                    return;
                CallCamera(lock, &Camera::Plug);
                ++iBack;
            }
            bBusy = false;
            cv.notify_all();
        }
    }
};

FX2Controller::FX2Controller(const Options& options) : pState(std::make_shared<State>())
{
    pState->opt = options;
    // A longer image is cut at the EEPROM size; after a shorter one the rest stays 0xFF.
    std::copy_n(options.vEeprom.begin(), std::min(options.vEeprom.size(), kFX2EepromBytes), pState->vEeprom.begin());
    pState->Boot();
    // The thread starts last, so the set-up above needs no lock. It holds a plain pointer, which
    // stays valid because the destructor joins the thread before pState goes.
    pState->worker = std::thread([st = pState.get()] { st->Work(); });
}

FX2Controller::~FX2Controller()
{
    {
        std::lock_guard<std::mutex> lock(pState->mtx);
        // Set under the lock, so the worker cannot miss it between testing its predicate and going
        // to sleep.
        pState->bStop = true;
    }
    pState->cv.notify_all();
    pState->worker.join();
}

void FX2Controller::Install(CameraProfile& profile)
{
    profile.eController = Controller::FX2;
    // The hook shares ownership of the state, so the profile may outlive this object.
    std::shared_ptr<State> st = pState;
    profile.fnVendorHook = [st](const Camera&, const uint8_t* setup, uint8_t* data, ControlResult* result) {
        return st->Handle(setup, data, result);
    };
}

// The camera is not owned: call Detach before destroying it.
void FX2Controller::Attach(Camera* camera)
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    pState->pCamera = camera;
}

void FX2Controller::Detach()
{
    std::unique_lock<std::mutex> lock(pState->mtx);
    // Clearing the pointer first prevents new worker calls, then the wait lets a running one
    // finish. Calling this from within such a call would wait forever.
    pState->pCamera = nullptr;
    pState->cv.wait(lock, [&] { return pState->iCameraCalls == 0; });
}

std::vector<uint8_t> FX2Controller::Eeprom(size_t offset, size_t length) const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    // The offset is clamped first, so the subtraction below cannot wrap; an offset past the end
    // gives an empty result.
    offset = std::min(offset, pState->vEeprom.size());
    length = std::min(length, pState->vEeprom.size() - offset);
    return {pState->vEeprom.begin() + static_cast<long>(offset),
            pState->vEeprom.begin() + static_cast<long>(offset + length)};
}

std::vector<uint8_t> FX2Controller::Ram(size_t addr, size_t length) const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    addr = std::min(addr, pState->vRam.size());
    length = std::min(length, pState->vRam.size() - addr);
    return {pState->vRam.begin() + static_cast<long>(addr), pState->vRam.begin() + static_cast<long>(addr + length)};
}

bool FX2Controller::CpuHeld() const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    return pState->eRun == State::Run::Held;
}

bool FX2Controller::LoaderRunning() const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    return pState->eRun == State::Run::Loader;
}

std::optional<uint8_t> FX2Controller::RunningFirmwareVersion() const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    if (pState->eRun != State::Run::Firmware)
        return std::nullopt;
    return pState->oVersion;
}

// Counts the worker's unplugs, also when no camera is attached; PowerCycle does not add to it.
int FX2Controller::Reenumerations() const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    return pState->iGone;
}

int FX2Controller::Returns() const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    return pState->iBack;
}

void FX2Controller::SetNeverComesBack(bool on)
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    pState->opt.bNeverComesBack = on;
}

void FX2Controller::CorruptEepromReads(int n)
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    // Replaces the remaining count rather than adding to it; 0 ends the corruption.
    pState->iCorruptReads = n;
}

// False means the time ran out with a cycle still under way.
bool FX2Controller::WaitSettled(unsigned ms) const
{
    std::unique_lock<std::mutex> lock(pState->mtx);
    return pState->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !pState->bBusy; });
}

// Calls the camera outside the worker's count, so the attached camera must stay alive until this
// returns.
void FX2Controller::PowerCycle()
{
    WaitSettled(10000);
    Camera* cam;
    {
        // Held only to copy the pointer, since the camera takes its bus lock and must not be
        // called under this one.
        std::lock_guard<std::mutex> lock(pState->mtx);
        cam = pState->pCamera;
    }
    if (cam && cam->Plugged())
        cam->Unplug();
    {
        std::lock_guard<std::mutex> lock(pState->mtx);
        // Boot runs while the camera is unplugged, so it comes back with the firmware the EEPROM
        // now holds.
        pState->Boot();
    }
    if (cam)
        cam->Plug();
}

// ---------------------------------------------------------------------------
// FX3 boot loader

struct FX3BootLoader::State {
    mutable std::mutex mtx;
    // Holds only bytes that were written, so the 32-bit address range needs no buffer.
    std::map<uint32_t, uint8_t> mRam;
    // One memory for each value field of the I2C requests, addressed by their index field.
    std::map<uint16_t, std::map<uint32_t, uint8_t>> mI2C;
    std::optional<uint32_t> oJump;
    int iCorruptReads = 0;
    int iCorruptI2CReads = 0;

    static void Put(std::map<uint32_t, uint8_t>& m, uint32_t addr, const uint8_t* data, size_t len)
    {
        for (size_t i = 0; i < len; ++i)
            m[addr + static_cast<uint32_t>(i)] = data[i];
    }
    // Bytes never written read as 0, and find keeps a read from adding entries.
    static void Get(const std::map<uint32_t, uint8_t>& m, uint32_t addr, uint8_t* data, size_t len)
    {
        for (size_t i = 0; i < len; ++i) {
            auto it = m.find(addr + static_cast<uint32_t>(i));
            data[i] = it == m.end() ? 0 : it->second;
        }
    }

    bool Handle(const uint8_t* setup, uint8_t* data, ControlResult* result)
    {
        if (!IsVendor(setup))
            return false;
        std::lock_guard<std::mutex> lock(mtx);
        const uint8_t req = setup[1];
        const size_t len = Length(setup);
        switch (req) {
        case 0xA0: {
            // The index field is the upper half: index 0x4000 and value 0x1000 give 0x40001000.
            uint32_t addr = (static_cast<uint32_t>(Index(setup)) << 16) | Value(setup);
            if (IsIn(setup)) {
                Get(mRam, addr, data, len);
                if (iCorruptReads > 0 && len > 0) {
                    --iCorruptReads;
                    data[0] ^= 0x5A;
                }
            } else if (len == 0) {
                // A write without data is the jump to the entry address. It is only recorded, and
                // the loader goes on answering.
                oJump = addr;
            } else {
                Put(mRam, addr, data, len);
            }
            *result = Ok(static_cast<int>(len));
            return true;
        }
        case 0xBA:
            // The wrong direction leaves the switch and stalls; 0xBB does the same for writes.
            if (IsIn(setup))
                break;
            Put(mI2C[Value(setup)], Index(setup), data, len);
            *result = Ok(static_cast<int>(len));
            return true;
        case 0xBB:
            if (!IsIn(setup))
                break;
            Get(mI2C[Value(setup)], Index(setup), data, len);
            if (iCorruptI2CReads > 0 && len > 0) {
                --iCorruptI2CReads;
                // The last byte is altered here, while a corrupted RAM read changes the first.
                data[len - 1] ^= 0x5A;
            }
            *result = Ok(static_cast<int>(len));
            return true;
        default:
            return false;
        }
        *result = Stall();
        return true;
    }
};

FX3BootLoader::FX3BootLoader() : pState(std::make_shared<State>()) {}
FX3BootLoader::~FX3BootLoader() = default;

// Sets only the vendor hook; unlike the FX2 version, it leaves the profile's controller type as it
// is.
void FX3BootLoader::Install(CameraProfile& profile)
{
    std::shared_ptr<State> st = pState;
    profile.fnVendorHook = [st](const Camera&, const uint8_t* setup, uint8_t* data, ControlResult* result) {
        return st->Handle(setup, data, result);
    };
}

std::vector<uint8_t> FX3BootLoader::Ram(uint32_t addr, size_t length) const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    std::vector<uint8_t> out(length);
    State::Get(pState->mRam, addr, out.data(), length);
    return out;
}

std::vector<uint8_t> FX3BootLoader::I2CEeprom(uint16_t select, size_t offset, size_t length) const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    std::vector<uint8_t> out(length);
    // Looked up with find, so asking for an unknown device adds no entry and returns zeros.
    auto it = pState->mI2C.find(select);
    if (it != pState->mI2C.end())
        State::Get(it->second, static_cast<uint32_t>(offset), out.data(), length);
    return out;
}

std::optional<uint32_t> FX3BootLoader::JumpedTo() const
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    // Holds the latest jump, or nullopt before the first.
    return pState->oJump;
}

void FX3BootLoader::CorruptRamReads(int n)
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    pState->iCorruptReads = n;
}

void FX3BootLoader::CorruptI2CReads(int n)
{
    std::lock_guard<std::mutex> lock(pState->mtx);
    pState->iCorruptI2CReads = n;
}

} // namespace sim
