// Shared pieces of the dark-frame and hot-pixel tests: a private home, captured
// diagnostics, a camera model whose image path applies the corrections, and
// helpers for dark files and hot-pixel maps.
#ifndef EKR_TESTS_DARK_SUPPORT_H
#define EKR_TESTS_DARK_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CameraBase.h"
#include "Sim.h"
#include "TestCamera.h"
#include "TestUtil.h"

namespace darktest {

using Bytes = std::vector<uint8_t>;

// The program's temporary home directory (HOME points at it before any test
// runs); removed with its content when the program ends.
const std::string& Home();
// The settings file of the cameras ("<home>/.KPL/EKRconfig.xml").
std::string SettingsFile();
// A fresh empty directory below Home() for one test.
std::string FreshDir(const std::string& name);

// Turns diagnostics on for the object's lifetime and collects what they print.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::string& Text();
    bool Has(const std::string& s) { return Text().find(s) != std::string::npos; }

private:
    std::string strText;
};

// The test camera model with the image path of a real model: GetImage takes a
// frame from the ring, collects and subtracts the dark (8-bit output), repairs
// hot pixels and copies the result out; every region change re-cuts the dark
// and re-maps the hot pixels; InitCamera turns hot-pixel correction on.
class CDarkCamera : public CTestCamera {
public:
    using CTestCamera::CTestCamera;
    bool InitCamera() override;
    bool SetStartPos(int x, int y) override;
    bool GetImage(unsigned char* buf, int len, int waitMs) override;

    // The frame as it came from the ring before any correction (last GetImage).
    Bytes vRaw;
};

// A camera without a device whose work buffers exist (sensor w x h), in the
// full-frame region at bin 1, for tests on synthetic frames.
std::unique_ptr<CDarkCamera> SyntheticCamera(int w = CTestCamera::kMaxWidth, int h = CTestCamera::kMaxHeight);

// Puts a region into the camera's geometry members without a device.
void SetRegion(CCameraBase& cam, int startX, int startY, int width, int height, int bin);

// A dark file's bytes as the format describes them (no padding when w is a
// multiple of 4), for tests that spoil single fields.
Bytes DarkFileBytes(int w, int h, const Bytes& pixels);
void PutLE32(Bytes& b, size_t at, uint32_t v);
void PutLE16(Bytes& b, size_t at, uint16_t v);
bool WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
// A path of exactly n bytes naming dir/file, padded with "./" steps and
// doubled slashes.
std::string PathOfLength(const std::string& dir, const std::string& file, size_t n);

// The "EKRD" record of a hot-pixel map of a w x h sensor (one bit per pixel,
// least significant bit first) with the given pixels (x, y) hot.
Bytes HotPixelRecord(int w, int h, const std::vector<std::pair<int, int>>& hot);

// The region list as a vector.
std::vector<unsigned int> HPCList(const CCameraBase& cam);
std::vector<unsigned int> DarkHotList(const CCameraBase& cam);

} // namespace darktest

#endif // EKR_TESTS_DARK_SUPPORT_H
