/*
 * Controller firmware behaviour of the simulated cameras.
 *
 * SYNTHETIC FIRMWARE. No real controller firmware exists in this project. The
 * images made here are test data with the structure and sizes of the real
 * ones; the simulator recognises them by a marker and reads the firmware
 * version they carry from it. They are used by the simulator and the tests
 * only; the library never carries them.
 *
 * FX2Controller: the USB 2.0 controller (EZ-USB FX2) of the older cameras.
 *  - The built-in loader request (0xA0) writes and reads the controller's RAM
 *    at wValue; it works whether the 8051 runs or is held. Writing 1 to the CPU
 *    control register 0xE600 holds the 8051, writing 0 releases it.
 *  - On release the controller runs what its RAM holds: the synthetic EEPROM
 *    loader (MakeFX2Loader, recognised by content) serves 0xA9 as EEPROM read and write at
 *    byte offset wValue, the same code that the camera firmware takes as
 *    start-streaming; a synthetic camera firmware re-enumerates the device
 *    (it leaves the bus and comes back with its own firmware version, or never
 *    comes back when asked to); anything else answers nothing.
 *  - While no camera firmware runs, every other vendor request stalls.
 *  - The boot EEPROM (64 KiB) survives power cycles: at power-up the
 *    controller loads a valid C2 image from it; when the EEPROM holds no
 *    synthetic firmware the camera answers as its profile says.
 *
 * FX3BootLoader: the boot loader of an FX3 controller without firmware:
 * 0xA0 writes and reads RAM at the 32-bit address wIndex:wValue and a write of
 * no data jumps to that address; 0xBA and 0xBB write and read I2C EEPROM
 * devices (wValue device select, wIndex address).
 *
 * Both are camera extensions (Sim.h). A profile can carry one
 * (sim::AddExtension<FX2Controller>(profile, options)): the bus attaches it to
 * the camera plugged with the profile and detaches it before the camera goes,
 * and it lives as long as the camera. Held by a test instead, it is installed
 * into a CameraProfile before the camera is plugged (Install), told the
 * plugged camera afterwards (Attach) and destroyed before the Bus.
 */
#ifndef EKR_SIM_FIRMWARE_H
#define EKR_SIM_FIRMWARE_H

#include "Sim.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

// ---------------------------------------------------------------------------
// Synthetic FX2 ("C2" boot format) images.

// Sizes of the firmware images of the four USB 2.0 controller camera classes.
constexpr size_t kFX2ImageBytes818MM = 4238;
constexpr size_t kFX2ImageBytes818MC = 4265;
constexpr size_t kFX2ImageBytes856MM = 4299;
constexpr size_t kFX2ImageBytes857MC = 4346;

constexpr uint16_t kFX2CpuCs = 0xE600;
constexpr size_t kFX2EepromBytes = 0x10000;

// A C2 image of exactly totalBytes bytes: header (0xC2, vendor ID, product ID,
// device release, configuration byte 0x04), `records` load records at RAM
// addresses 0x0000, 0x0400, 0x0800 ... whose data add up to the rest, and the
// end record (0x80 0x01 0xE6 0x00 0x00). The first record starts with the
// synthetic firmware marker and the version.
std::vector<uint8_t> MakeFX2Image(uint16_t usVendorId, uint16_t usProductId, uint8_t ucVersion, size_t totalBytes,
                                  int records = 5);

// One load record of a C2 image.
struct FX2LoadRecord {
    uint16_t usAddr;
    std::vector<uint8_t> vData;
};
// The load records of a well-formed C2 image (the end record excluded); empty
// when the image is not well formed.
std::vector<FX2LoadRecord> FX2Records(const std::vector<uint8_t>& image);

// A synthetic EEPROM loader: the two parts of the file the library reads from
// its firmware directory (2048 bytes for RAM address 0x0000, then 1427 bytes
// for 0x0800). It starts with an 8051 spin instruction: a real controller
// given it would only spin in place and answer no EEPROM request, so every
// read-back would fail and nothing would be started. The simulated controller
// recognises it by content and serves the EEPROM requests.
std::vector<uint8_t> MakeFX2Loader();
constexpr size_t kFX2LoaderPart1 = 2048;
constexpr size_t kFX2LoaderPart2 = 1427;

// The firmware version of a synthetic firmware in a controller's RAM, if any.
std::optional<uint8_t> SyntheticFirmwareVersion(const std::vector<uint8_t>& ram);

class FX2Controller : public CameraExtension {
public:
    struct Options {
        std::vector<uint8_t> vEeprom;   // EEPROM content at power-on from offset 0 (the rest erased, 0xFF)
        unsigned uGoneMs = 20;          // from the release of the 8051 to the device leaving the bus
        unsigned uBackMs = 300;         // from leaving to coming back
        bool bNeverComesBack = false;   // a new firmware that never enumerates
    };

    explicit FX2Controller(const Options& options);
    ~FX2Controller() override; // waits for a re-enumeration in progress
    FX2Controller(const FX2Controller&) = delete;
    FX2Controller& operator=(const FX2Controller&) = delete;

    // Makes the profile a USB 2.0 controller camera served by this controller.
    void Install(CameraProfile& profile) override;
    // The camera plugged with that profile.
    void Attach(Camera* camera) override;
    // Forgets the camera once a re-enumeration in progress no longer uses it.
    void Detach() override;

    std::vector<uint8_t> Eeprom(size_t offset, size_t length) const;
    std::vector<uint8_t> Ram(size_t addr, size_t length) const;
    bool CpuHeld() const;
    bool LoaderRunning() const;
    std::optional<uint8_t> RunningFirmwareVersion() const;
    int Reenumerations() const;    // times a started firmware left the bus
    int Returns() const;           // times it came back
    void SetNeverComesBack(bool on);
    // The next n EEPROM reads through the loader answer with their first byte changed.
    void CorruptEepromReads(int n);
    // Waits until a re-enumeration in progress has ended (true) or ms passed.
    bool WaitSettled(unsigned ms) const;
    // Power off and on: RAM lost, boot from the EEPROM, plugged back.
    void PowerCycle();

    struct State;

private:
    std::shared_ptr<State> pState;
};

class FX3BootLoader : public CameraExtension {
public:
    FX3BootLoader();
    ~FX3BootLoader() override;
    FX3BootLoader(const FX3BootLoader&) = delete;
    FX3BootLoader& operator=(const FX3BootLoader&) = delete;

    void Install(CameraProfile& profile) override;

    std::vector<uint8_t> Ram(uint32_t addr, size_t length) const;
    // I2C EEPROM bytes of one device select.
    std::vector<uint8_t> I2CEeprom(uint16_t select, size_t offset, size_t length) const;
    std::optional<uint32_t> JumpedTo() const;
    // The next n RAM reads answer with their first byte changed.
    void CorruptRamReads(int n);
    // The next n I2C EEPROM reads answer with their last byte changed.
    void CorruptI2CReads(int n);

    struct State;

private:
    std::shared_ptr<State> pState;
};

} // namespace sim

#endif // EKR_SIM_FIRMWARE_H
