// The timing model of families 809, 831, 848, 811, 802 and 805 against their worked
// numbers: line length (FPGA and sensor), frame and transfer time, frame
// length (VMAX), shutter line (SSH1), exposure lines, sensor window and FPGA
// bandwidth, for regions, bins, read-outs, hosts and bandwidths set through
// the public interface and read back from the simulated camera's registers.
#include <string>

#include "CameraFX3.h"
#include "FamilyCases.h"

namespace {

// FPGA registers are read through Fpga with a byte count. The frame length takes three bytes
// because rows of the table expect up to 133339, more than 16 bits hold, while the line length and
// bandwidth take two.
constexpr uint8_t kFpgaVmax = 0x10;
constexpr uint8_t kFpgaHmax = 0x13;
constexpr uint8_t kFpgaBandwidth = 0x24;
// The shutter line is read back as 24 bits for the same reason as the frame length: it is a
// position within that frame. The two window registers below are 16-bit.
constexpr uint16_t kSensorSSH1 = 0x3050;
constexpr uint16_t kSensorWidth = 0x303E;
constexpr uint16_t kSensorHeight = 0x3046;

// The marker works because no expected value in the table is negative. Zero can't serve, since it
// is a real expectation: the transfer time is 0 in the rows without the DDR buffer.
constexpr int kAny = -1; // not checked
// iBandwidth: automatic bandwidth switched on from off, passing the host's
// default (kAuto) or 80 % (kAutoAsking80).
constexpr int kAuto = 0;
// A negative bandwidth carries the percentage to pass along with the automatic flag, so -80
// becomes 80 once negated. The one row that uses it expects the bandwidth control to read 100
// afterwards, so the passed value doesn't stick on that USB 3 host.
constexpr int kAutoAsking80 = -80;

// One row of the table: first the settings to apply, then the values expected in registers,
// members and controls. Rows are initialised by position, so a field added or moved here must be
// added or moved in each row, or numbers land silently in a neighbouring field of a compatible
// type.
struct TimingCase {
    const char* pszName;
    const char* pszClass;
    // The host speed matters most without the DDR buffer: the same 80 % RAW8 full frame of family
    // 809 expects line length 287 on USB 3 and 1050 on USB 2.
    bool bUsb3;
    // With the buffer on, a lower bandwidth leaves the sensor's line alone and lowers the FPGA
    // percentage; with it off, the line itself stretches. Family 809 at 80 %: 230 and 80 with the
    // buffer, 287 (230 / 0.8, cut) and 100 without.
    bool bDdr;        // the DDR buffer on
    // The size is that of the delivered image, after binning: 960 x 540 at hardware bin 2 expects
    // a sensor window 1920 columns wide.
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
    // High speed shortens the line only together with 8-bit output in families 809, 811 and 802:
    // family 802 expects 119 for RAW8 but still 143 for RAW16.
    bool bHardBin, bHighSpeed;
    int iBandwidth;   // percent with automatic bandwidth off; kAuto, kAutoAsking80: switched on
    // The rows run from 32 us to 2 s, to cover exposures inside the frame time, beyond it, and in
    // the long-exposure mode.
    long lExposure;   // us

    // This is an address, not an expected value: 0x3028 for families 811 and 842, 0x302C for the
    // others in the table.
    uint16_t usHmaxReg; // the family's sensor line-length register
    // Twenty counts make one microsecond, so 230 is a line of 11.5 us. The frame time and the
    // exposure's line count both follow from this number.
    int iPkg;           // line length (FPGA HMAX)
    // The same line in the sensor's own clock: iPkg x 1.85625 with the fraction cut. For example
    // 230 gives 426.9, so 426, and 1050 gives 1949.06, so 1949.
    int iHmax;          // sensor line length
    // Lines of the shortest frame x iPkg / 20, cut to whole microseconds: 1140 x 230 / 20 = 13110.
    // A longer exposure doesn't change it: family 811 keeps 33240 from 10 ms up to 2 s. At
    // hardware bin 2 of family 809 only half of VMAX counts: 570 x 163 / 20 = 4645.
    int iFrameTimeUs;
    // Time to send one frame from the DDR buffer, at 400 bytes per microsecond for 100 % on USB 3:
    // 1920 x 1080 / 400 = 5184. RAW16 doubles the bytes, so family 802 goes from 12935 to 25871.
    // Without the buffer it is 0.
    int iXferTimeUs;
    // The shutter opens at line SSH1 and the frame ends at VMAX, so their difference sets the
    // exposure. Family 809 at 10 ms: 10000 / 11.5 = 869 lines, plus 8 gives 877, and 1140 - 877 =
    // 263.
    long lVmax, lSSH1;
    // Where a row gives all three numbers, this is VMAX - SSH1 - 6: 1140 - 263 - 6 = 871 for the
    // full frame of family 809. It therefore differs slightly from exposure / line time, which is
    // 869 there.
    int iExpLines;
    // The window is larger than the image because of alignment and extra rows: 1000 x 1002 expects
    // 1008 x 1010 in family 809, but 1000 x 1024 in family 811. Both numbers are checked or
    // skipped together, depending on the width alone.
    int iWinWidth, iWinHeight;
    // The percentage is relative to the full USB 3 rate, so on a USB 2 host 80 % becomes 80 x
    // 43272 / 400000, about 8.65. In the rows without the DDR buffer that check it, it stays at
    // 100, as the sensor line does the slowing.
    float fFpgaPercent; // FPGA bandwidth percentage written; kAny: not checked
    // This can be lower than the percentage asked, because a family's cap is written back to the
    // control: family 811 without the buffer turns 100 into 70 for RAW16 and into 93 for high
    // speed, and 80 into 52 on USB 2. Family 831 limits the line instead and still reports 100.
    long lBandwidth;    // the BandWidth control afterwards; kAny: not checked
};

// Exposures longer than the frame stretch VMAX. Family 802 at 20 ms: 20000 / 7.15 = 2797 lines,
// plus 8 gives 2805, with SSH1 at its low end of 8; family 811 uses 6 in both places. In the
// long-exposure mode the lines come from frame time + 10 ms instead: (14614 + 10000) / 7.15 =
// 3442, plus 8 gives 3450. The uncooled 811 edition has no such limit: 2000000 / 15 = 133333, plus
// 6 gives 133339. Hardware bin rows add larger, family-specific amounts.
const TimingCase kCases[] = {
    // Family 809: full frame, 8-bit, full-depth ADC, USB 3, DDR, 100 %.
    {"F809_FullFrame", "CCameraS809MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 230, 426, 13110, 5184, 1140, 263, 871, 1920, 1090, 100, 100},
    {"F809_HighSpeed8Bit", "CCameraS809MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, true, 100, 5000,
     0x302C, 163, 302, 9291, kAny, 1140, kAny, kAny, kAny, kAny, kAny, kAny},
    // High speed asked with RAW16 keeps the full-depth ADC and line length 230.
    {"F809_HighSpeedRaw16", "CCameraS809MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW16, false, true, 100, 10000,
     0x302C, 230, 426, 13110, kAny, 1140, kAny, kAny, kAny, kAny, kAny, kAny},
    // Hardware bin 2: within the frame time VMAX = 2 x (rows + 30), beyond it n + 548.
    {"F809_HardBinShort", "CCameraS809MC_Pro", true, true, 960, 540, 2, EKR_IMG_RAW8, true, false, 100, 1000,
     0x302C, 163, 302, 4645, kAny, 1140, 1010, 124, 1920, 1084, kAny, kAny},
    {"F809_HardBinLong", "CCameraS809MC_Pro", true, true, 960, 540, 2, EKR_IMG_RAW8, true, false, 100, 10000,
     0x302C, 163, 302, 4645, kAny, 1226 + 548, 8, 1226 + 548 - 8 - 6, kAny, kAny, kAny, kAny},
    {"F809_Window", "CCameraS809MC_Pro", true, true, 1000, 1002, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 230, 426, kAny, kAny, kAny, kAny, kAny, 1008, 1010, kAny, kAny},
    // Without the DDR buffer the family has no 90 % cap for 16-bit frames.
    {"F809_NoDdrRaw16At100", "CCameraS809MC_Pro", true, false, 1920, 1080, 1, EKR_IMG_RAW16, false, false, 100, 10000,
     0x302C, 230, 426, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 100},
    {"F809_NoDdrRaw8At80", "CCameraS809MC_Pro", true, false, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 287, 532, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F809_DdrRaw8At80", "CCameraS809MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 230, 426, kAny, kAny, kAny, kAny, kAny, kAny, kAny, 80, 80},
    {"F809_Usb2NoDdr80", "CCameraS809MC_Pro", false, false, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 1050, 1949, 59850, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},

    // Family 831.
    {"F831_FullFrame", "CCameraS831MC_Pro", true, true, 3552, 3552, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 176, 326, 31785, kAny, 3612, 3612 - 1136 - 8, 1138, 3552, 3554, kAny, kAny},
    {"F831_HardBin2", "CCameraS831MC_Pro", true, true, 1776, 1776, 2, EKR_IMG_RAW8, true, false, 100, 500000,
     0x302C, 83, 154, 7494, kAny, 122289, 8, 122289 - 8 - 6, 3552, 3556, kAny, kAny},
    // Large 16-bit frames without the DDR buffer on USB 3: the line is computed
    // for 90 % when more than 90 % is asked, whatever the stored value.
    {"F831_NoDdrRaw16At100", "CCameraS831MC_Pro", true, false, 3552, 3552, 1, EKR_IMG_RAW16, false, false, 100,
     10000, 0x302C, 387, 718, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 100},
    {"F831_NoDdrRaw16AutoAsking80", "CCameraS831MC_Pro", true, false, 3552, 3552, 1, EKR_IMG_RAW16, false, false,
     kAutoAsking80, 10000, 0x302C, 349, 647, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 100},

    // Family 848.
    {"F848_FullFrame", "CCameraS848MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 172, 319, 19092, kAny, 2220, 2220 - 1162 - 8, kAny, 3840, 2162, kAny, kAny},
    {"F848_HighSpeed", "CCameraS848MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, true, 100, 10000,
     0x302C, 172, 319, 19092, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F848_Window", "CCameraS848MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 172, 319, kAny, kAny, kAny, kAny, kAny, 1920, 1090, kAny, kAny},
    {"F848_HardBinShort", "CCameraS848MC_Pro", true, true, 1920, 1080, 2, EKR_IMG_RAW8, true, false, 100, 5000,
     0x302C, 120, 222, 6660, kAny, 2220, 2220 - 833 - 8, kAny, 3840, 2164, kAny, kAny},
    {"F848_HardBinLong", "CCameraS848MC_Pro", true, true, 1920, 1080, 2, EKR_IMG_RAW8, true, false, 100, 10000,
     0x302C, 120, 222, 6660, kAny, 1666 + 1112, 1112, 1666 - 6, kAny, kAny, kAny, kAny},
    {"F848_NoDdrFull80", "CCameraS848MC_Pro", true, false, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 232, 430, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F848_NoDdrWindow80", "CCameraS848MC_Pro", true, false, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 215, 399, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F848_Ddr80", "CCameraS848MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 172, 319, kAny, kAny, kAny, kAny, kAny, kAny, kAny, 80, 80},
    {"F848_Usb2Ddr80", "CCameraS848MC_Pro", false, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 172, 319, kAny, kAny, kAny, kAny, kAny, kAny, kAny, 80.0f * 43272 / 400000, 80},

    // Family 811, cooled edition with the DDR buffer.
    {"F811_FullFrame", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x3028, 300, 556, 33240, kAny, 2216, 1544, 666, 3840, 2182, 100.0f * 381000 / 400000, 100},
    {"F811_ExposureNearFrame", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100, 33200,
     0x3028, 300, 556, 33240, kAny, 2216, 6, 2204, kAny, kAny, kAny, kAny},
    {"F811_ExposureBeyondFrame", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100,
     100000, 0x3028, 300, 556, 33240, kAny, 6672, 6, 6660, kAny, kAny, kAny, kAny},
    {"F811_LongExposureCooled", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 100,
     2000000, 0x3028, 300, 556, 33240, kAny, 2888, 6, 2876, kAny, kAny, kAny, kAny},
    {"F811_Raw16", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW16, false, false, 100, 10000,
     0x3028, 444, 824, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F811_Raw16HighSpeed", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW16, false, true, 100, 10000,
     0x3028, 444, 824, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F811_HighSpeed8Bit", "CCameraS811MC_Pro", true, true, 3840, 2160, 1, EKR_IMG_RAW8, false, true, 100, 10000,
     0x3028, 224, 415, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F811_HardBin2", "CCameraS811MC_Pro", true, true, 1920, 1080, 2, EKR_IMG_RAW8, true, false, 100, 5000,
     0x3028, 224, 415, 12745, kAny, 2 * 1080 + 58, kAny, kAny, 3840, 2184, kAny, kAny},
    {"F811_Window", "CCameraS811MC_Pro", true, true, 1000, 1002, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x3028, 300, 556, kAny, kAny, kAny, kAny, kAny, 1000, 1024, kAny, kAny},
    // Without the DDR buffer (the cooled edition switched off): the family's caps.
    {"F811_NoDdrRaw8At80", "CCameraS811MC_Pro", true, false, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x3028, 375, 696, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F811_NoDdrRaw16CappedAt70", "CCameraS811MC_Pro", true, false, 3840, 2160, 1, EKR_IMG_RAW16, false, false, 100,
     10000, 0x3028, 634, 1176, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 70},
    {"F811_NoDdrHighSpeedCappedAt93", "CCameraS811MC_Pro", true, false, 3840, 2160, 1, EKR_IMG_RAW8, false, true, 100,
     10000, 0x3028, 240, 445, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 93},
    {"F811_Usb2NoDdrCappedAt52", "CCameraS811MC_Pro", false, false, 3840, 2160, 1, EKR_IMG_RAW8, false, false, 80,
     10000, 0x3028, 1661, 3083, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 52},
    // The uncooled edition times the sensor for the whole long exposure.
    {"F811_LongExposureUncooled", "CCameraS811MC", true, false, 3840, 2160, 1, EKR_IMG_RAW8, false, false, kAuto,
     2000000, 0x3028, 300, 556, 33240, 0, 133339, 6, 133327, kAny, kAny, kAny, 100},

    // Family 802, uncooled colour edition: full frame, 8-bit, USB 3, DDR, 100 %.
    {"F802_FullFrame", "CCameraS802MC_DDR", true, true, 2608, 1984, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 143, 0x109, 14614, 12935, 2044, 638, 1400, 2608, 1986, 100, 100},
    {"F802_ExposureBeyondFrame", "CCameraS802MC_DDR", true, true, 2608, 1984, 1, EKR_IMG_RAW8, false, false, 100,
     20000, 0x302C, 143, 0x109, 14614, kAny, 2805, 8, 2791, kAny, kAny, kAny, kAny},
    // Long-exposure mode: the sensor runs frames of the frame time plus 10 ms.
    {"F802_LongExposure", "CCameraS802MC_DDR", true, true, 2608, 1984, 1, EKR_IMG_RAW8, false, false, 100, 1000000,
     0x302C, 143, 0x109, 14614, kAny, 3450, 8, 3436, kAny, kAny, kAny, kAny},
    {"F802_HighSpeed8Bit", "CCameraS802MC_DDR", true, true, 2608, 1984, 1, EKR_IMG_RAW8, false, true, 100, 10000,
     0x302C, 119, 0xDC, 12161, kAny, 2044, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F802_HighSpeedRaw16", "CCameraS802MC_DDR", true, true, 2608, 1984, 1, EKR_IMG_RAW16, false, true, 100, 10000,
     0x302C, 143, 0x109, 14614, 25871, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    // Hardware bin 2: window 2 x columns by 4 x (rows + 4 skip lines); frame 2 x (rows + 30) lines.
    {"F802_HardBin2", "CCameraS802MC_DDR", true, true, 1304, 992, 2, EKR_IMG_RAW8, true, false, 100, 1000,
     0x302C, 119, 0xDC, 6080, kAny, 2044, 1868, 170, 2608, 3984, kAny, kAny},
    {"F802_HardBin2Long", "CCameraS802MC_DDR", true, true, 1304, 992, 2, EKR_IMG_RAW8, true, false, 100, 10000,
     0x302C, 119, 0xDC, 6080, kAny, 1680 + 1108, 8, 1680 + 1108 - 14, kAny, kAny, kAny, kAny},
    {"F802_Window", "CCameraS802MC_DDR", true, true, 1000, 1002, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 143, 0x109, kAny, kAny, kAny, kAny, kAny, 1008, 1006, kAny, kAny},
    // Without the DDR buffer the sensor is slowed to the link; no 90 % cap of 16-bit frames.
    {"F802_NoDdrRaw8At80", "CCameraS802MC_DDR", true, false, 2608, 1984, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x302C, 178, 330, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F802_NoDdrRaw8At100", "CCameraS802MC_DDR", true, false, 2608, 1984, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 143, 0x109, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 100},
    {"F802_NoDdrRaw16At100", "CCameraS802MC_DDR", true, false, 2608, 1984, 1, EKR_IMG_RAW16, false, false, 100,
     10000, 0x302C, 253, 469, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 100},
    // Automatic bandwidth on a USB 2 host starts at 80 %: the FPGA at 80 % of the USB 2 rate.
    {"F802_Usb2Automatic", "CCameraS802MC_DDR", false, true, 2608, 1984, 1, EKR_IMG_RAW8, false, false, kAuto,
     10000, 0x302C, 143, 0x109, kAny, kAny, kAny, kAny, kAny, kAny, kAny, 80.0f * 43272 / 400000, 80},

    // Family 805, uncooled mono edition.
    {"F805_FullFrame", "CCameraS805MM_DDR", true, true, 2704, 1536, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 192, 356, 15321, 10383, 1596, 547, 1043, 2704, 1538, 100, 100},
    {"F805_ShortestExposure", "CCameraS805MM_DDR", true, true, 2704, 1536, 1, EKR_IMG_RAW8, false, false, 100, 32,
     0x302C, 192, 356, 15321, kAny, 1596, 1585, 5, kAny, kAny, kAny, kAny},
    {"F805_ExposureBeyondFrame", "CCameraS805MM_DDR", true, true, 2704, 1536, 1, EKR_IMG_RAW8, false, false, 100,
     20000, 0x302C, 192, 356, 15321, kAny, 2091, 8, 2077, kAny, kAny, kAny, kAny},
    {"F805_LongExposure", "CCameraS805MM_DDR", true, true, 2704, 1536, 1, EKR_IMG_RAW8, false, false, 100, 1000000,
     0x302C, 192, 356, 15321, kAny, 2645, 8, 2631, kAny, kAny, kAny, kAny},
    {"F805_HighSpeed8Bit", "CCameraS805MM_DDR", true, true, 2704, 1536, 1, EKR_IMG_RAW8, false, true, 100, 10000,
     0x302C, 123, 228, 9815, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F805_HardBin2", "CCameraS805MM_DDR", true, true, 1352, 768, 2, EKR_IMG_RAW8, true, false, 100, 1000,
     0x302C, 92, 170, 3670, kAny, 1596, 1371, 219, 2704, 1544, kAny, kAny},
    {"F805_Window", "CCameraS805MM_DDR", true, true, 1000, 1002, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 192, 356, kAny, kAny, kAny, kAny, kAny, 1008, 1006, kAny, kAny},

    // Family 842 (its window registers are its own: SetBLayoutTest.cpp).
    {"F842_FullFrame", "CCameraS842MC_Pro", true, true, 3864, 2192, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x3028, 234, 434, 26348, 21174, 2252, 1390, 856, kAny, kAny, 100, 100},
    {"F842_ShortestExposure", "CCameraS842MC_Pro", true, true, 3864, 2192, 1, EKR_IMG_RAW8, false, false, 100, 32,
     0x3028, 234, 434, 26348, kAny, 2252, 2242, 4, kAny, kAny, kAny, kAny},
    {"F842_ExposureOfTheFrameTime", "CCameraS842MC_Pro", true, true, 3864, 2192, 1, EKR_IMG_RAW8, false, false, 100,
     26348, 0x3028, 234, 434, 26348, kAny, 2252, 8, kAny, kAny, kAny, kAny, kAny},
    {"F842_ExposureBeyondFrame", "CCameraS842MC_Pro", true, true, 3864, 2192, 1, EKR_IMG_RAW8, false, false, 100,
     30000, 0x3028, 234, 434, 26348, kAny, 2572, 8, 2558, kAny, kAny, kAny, kAny},
    {"F842_HighSpeed8Bit", "CCameraS842MC_Pro", true, true, 3864, 2192, 1, EKR_IMG_RAW8, false, true, 100, 10000,
     0x3028, 197, 365, 22182, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F842_HardBin2", "CCameraS842MC_Pro", true, true, 1928, 1096, 2, EKR_IMG_RAW8, true, false, 100, 1000,
     0x3028, 82, 152, 4616, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F842_NoDdrRaw8At100", "CCameraS842MC_Pro", true, false, 3864, 2192, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x3028, 234, 434, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 100},
    {"F842_NoDdrRaw8At80", "CCameraS842MC_Pro", true, false, 3864, 2192, 1, EKR_IMG_RAW8, false, false, 80, 10000,
     0x3028, 292, 542, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 80},
    {"F842_NoDdrRaw16At100", "CCameraS842MC_Pro", true, false, 3864, 2192, 1, EKR_IMG_RAW16, false, false, 100,
     10000, 0x3028, 376, 697, kAny, 0, kAny, kAny, kAny, kAny, kAny, 100, 100},

    // Family 810 (its shutter and window registers are its own: SetBLayoutTest.cpp).
    {"F810_FullFrame", "CCameraS810MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, false, 100, 10000,
     0x302C, 848, 1574, 45792, 5184, 1080, kAny, 237, kAny, kAny, 100, 100},
    {"F810_HighSpeed8Bit", "CCameraS810MC_Pro", true, true, 1920, 1080, 1, EKR_IMG_RAW8, false, true, 100, 10000,
     0x302C, 119, 220, 6426, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
    {"F810_HardBin2", "CCameraS810MC_Pro", true, true, 960, 540, 2, EKR_IMG_RAW8, true, false, 100, 1000,
     0x302C, 119, 220, 3391, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny},
};

// The fixture adds nothing of its own. It gives the timing suite a separate name for TEST_P and
// for the instantiation below.
class TimingTest : public FamilyCaseTest {
};

// Each row is applied through the camera's setters in a fixed order, buffer, read-out, bandwidth,
// exposure, and only then compared. Nothing is checked between the steps, so the expectations
// describe the settled state after the last setter, whichever setter produced it.
TEST_P(TimingTest, WorkedNumbers)
{
    RunCases(kCases, [&](const TimingCase& c) {
        CCameraBase* cam = Object();
        // An ASSERT returns from the enclosing function, here the lambda, so a camera that refuses
        // the buffer setting ends this row before it can yield a string of misleading mismatches.
        // The checks below are EXPECTs, so one wrong number doesn't hide the others.
        ASSERT_TRUE(cam->SetEnableDDR(c.bDdr));
        // The read-out decides the line length, for instance 230 or 163 in family 809, and so must
        // be in place before the exposure is turned into lines.
        SetReadout(c.bHardBin, c.bHighSpeed, c.iWidth, c.iHeight, c.iBin, c.eType);
        // Only a positive value is a manual percentage. Both automatic markers, zero and negative,
        // take the other branch.
        if (c.iBandwidth > 0) {
            SetControl(EKR_BANDWIDTH, c.iBandwidth, false);
        } else {
            SetControl(EKR_BANDWIDTH, 100, false); // off, so that the next call switches it on
            // For kAuto the value passed is 100 on USB 3 and 80 on USB 2; any other marker is
            // negated, so kAutoAsking80 passes 80.
            SetControl(EKR_BANDWIDTH, c.iBandwidth == kAuto ? (c.bUsb3 ? 100 : 80) : -c.iBandwidth, true);
        }
        // The exposure goes last because its line count depends on the line length, which the
        // buffer, read-out and bandwidth settings determine: 10 ms is 869 lines at length 230 but
        // fewer at 287.
        SetControl(EKR_EXPOSURE, c.lExposure);

        // Both line lengths are checked in each row, with no kAny escape, since the other timing
        // values are built on them. The register and the camera's usPkg member are compared
        // separately, so a value computed but not written, or the reverse, shows up.
        EXPECT_EQ(Fpga(kFpgaHmax, 2), static_cast<unsigned>(c.iPkg));
        EXPECT_EQ(cam->usPkg, c.iPkg);
        EXPECT_EQ(Sensor16(c.usHmaxReg), static_cast<unsigned>(c.iHmax));
        if (c.iFrameTimeUs != kAny) {
            // Frame and transfer time are read from the camera object's members, unlike the
            // register values around them.
            EXPECT_EQ(cam->iFrameTimeUs, c.iFrameTimeUs);
        }
        if (c.iXferTimeUs != kAny) {
            EXPECT_EQ(cam->iXferTimeUs, c.iXferTimeUs);
        }
        if (c.lVmax != kAny) {
            EXPECT_EQ(Fpga(kFpgaVmax, 3), static_cast<unsigned>(c.lVmax));
        }
        if (c.lSSH1 != kAny) {
            // When the exposure fills or exceeds the frame, the expected value is the lowest
            // shutter line: 8, or 6 in family 811. Family 842 already reaches 8 at an exposure
            // equal to its frame time of 26348 us.
            EXPECT_EQ(Sensor24(kSensorSSH1), static_cast<unsigned>(c.lSSH1));
        }
        if (c.iExpLines != kAny) {
            EXPECT_EQ(cam->iExpLines, c.iExpLines);
        }
        // The width decides for both registers, so a row that sets it must also give the height: a
        // height left at kAny would be compared as a real number.
        if (c.iWinWidth != kAny) {
            EXPECT_EQ(Sensor16(kSensorWidth), static_cast<unsigned>(c.iWinWidth));
            EXPECT_EQ(Sensor16(kSensorHeight), static_cast<unsigned>(c.iWinHeight));
        }
        // Comparing a float for equality is exact here, because -1 has an exact float form and the
        // percentages are positive.
        if (c.fFpgaPercent != kAny) {
            // The register holds a gap rather than a percentage, so the expected percentage goes
            // through the driver's own conversion. The row therefore pins which percentage was
            // used, not the conversion formula.
            EXPECT_EQ(Fpga(kFpgaBandwidth, 2), static_cast<unsigned>(CCameraFX3::FPGABandWidthGap(c.fFpgaPercent)));
        }
        if (c.lBandwidth != kAny) {
            // This reads the control after any cap or automatic start value has been applied, so
            // it may differ from iBandwidth.
            EXPECT_EQ(Control(EKR_BANDWIDTH), c.lBandwidth);
        }
        // The control must return the requested time exactly, not the time rounded to whole lines:
        // 869 lines of 11.5 us are 9993.5 us, yet 10000 is expected.
        EXPECT_EQ(Control(EKR_EXPOSURE), c.lExposure);
    });
}

// A TEST_P body runs only for the parameters its suite is instantiated with, so without this line
// the table above would not be exercised.
EKR_INSTANTIATE_FOR_FAMILIES(TimingTest);

// The frame rate of the worked full frame of family 809: sensor bound, with
// the USB bound above it.
TEST_F(FrameBufferTest, Family809FullFrameRate)
{
    ASSERT_GE(OpenEdition("CCameraS809MC_Pro"), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    // 10 ms is shorter than the 13110 us frame, so the exposure doesn't limit the rate. An
    // exposure beyond the frame time would stretch the frame and lower both results.
    SetControl(EKR_EXPOSURE, 10000);
    // 1000000 / 13110 = 76.28 frames per second. The link would allow more: a transfer time of
    // 5184 us corresponds to about 192.9.
    EXPECT_NEAR(Object()->fMaxFPS, 76.28, 0.01);
    // The data rate is the frame rate times the frame's bytes, in millions per second: 76.278 x
    // 1920 x 1080 = 158.17 for one byte per pixel.
    EXPECT_NEAR(Object()->fMaxDataRate, 158.17, 0.01);
}

} // namespace
