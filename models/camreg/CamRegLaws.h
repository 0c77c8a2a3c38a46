// The laws of the camera-register skeleton as pure functions: from a family's
// record and the camera's current values to what the registers get. The
// skeleton takes its lock, gathers the inputs, calls the law and writes the
// result; a law touches no register and no lock (tests/laws checks them with
// the family's worked numbers).
//
// Header only and free of library dependencies.
#ifndef EKR_CAMREGLAWS_H
#define EKR_CAMREGLAWS_H

#include "camreg/CamRegFamily.h"
#include "common/RegionStart.h"

// ---- Read-out mode and FPGA format ------------------------------------------------

// The mode for the hardware-bin flag, the bin, the output width and the
// high-speed flag; CR_MODE_NONE for a hardware bin outside 1..4.
constexpr int CamRegModeFor(bool hardwareBin, int bin, bool out16, bool highSpeed)
{
    if (hardwareBin && (bin == 2 || bin == 4))
        return CR_MODE_BIN2;
    if (hardwareBin && bin == 3)
        return CR_MODE_BIN3;
    if (hardwareBin && bin != 1)
        return CR_MODE_NONE;
    return !out16 && highSpeed ? CR_MODE_10BIT : CR_MODE_12BIT;
}

// The FPGA format byte after a mode change: bits 0 (12-bit read-out) and 4
// (16-bit output) follow the mode, the others stay as read.
constexpr unsigned char CamRegFormatByte(const CamRegMode& m, unsigned char old, bool out16)
{
    return static_cast<unsigned char>((old & 0xEE) | (m.bFormat12Bit ? 0x01 : 0) |
                                      (m.bFormat16Out && out16 ? 0x10 : 0));
}

// The shortest line length of a mode.
constexpr int CamRegPkgMin(const CamRegMode& m, CAMREG_CLOCK_GROUP g, bool out16)
{
    return out16 ? m.aiPkgMin16[g] : m.aiPkgMin[g];
}

// ---- FPGA control words ---------------------------------------------------------------
//
// T is the preserved trigger bit (0x80 or 0), H the hardware-bin bit (0x02
// while hardware bin is active, else 0).

constexpr unsigned char kCtrlStop = 0x31;        // stop, | T
constexpr unsigned char kCtrlLongStop = 0xF1;    // stop in long-exposure mode (no T)
constexpr unsigned char kCtrlLongArm = 0xA1;     // | T | H: entering long-exposure mode
constexpr unsigned char kCtrlLongRun = 0xE1;     // | T | H: streaming in long-exposure mode
constexpr unsigned char kCtrlTriggerBit = 0x80;

constexpr unsigned char CtrlRunWord(unsigned char t, int busModeBits, bool hardBin)
{
    return static_cast<unsigned char>(t | busModeBits | (hardBin ? 0x02 : 0));
}

constexpr unsigned char CtrlLongRunWord(unsigned char t, bool hardBin)
{
    return static_cast<unsigned char>(t | kCtrlLongRun | (hardBin ? 0x02 : 0));
}

constexpr unsigned char CtrlArmWord(unsigned char t, bool hardBin)
{
    return static_cast<unsigned char>(t | kCtrlLongArm | (hardBin ? 0x02 : 0));
}

constexpr unsigned char CtrlStopWord(unsigned char t, bool longMode)
{
    return longMode ? kCtrlLongStop : static_cast<unsigned char>(t | kCtrlStop);
}

// ---- Gain, white balance, pattern ---------------------------------------------------------

struct CamRegGainSetting {
    int iGain;          // the stored gain
    int iReg1, iReg2;   // the two gain registers
};

constexpr CamRegGainSetting CamRegGain(const CamRegGainLaw& law, int gain)
{
    const int stageTop = law.iBase + law.iStage * law.iStepNum / law.iStepDen;
    if (gain < 0)
        return {0, law.iBase, law.iBase};
    if (gain <= law.iStage)
        return {gain, law.iBase + gain * law.iStepNum / law.iStepDen, law.iBase};
    if (gain < law.iMax) {
        const int second = law.iBase + (gain - law.iStage) * law.iStepNum / law.iStepDen;
        return {gain, stageTop, second < law.iSecondMax ? second : law.iSecondMax};
    }
    return {law.iMax, stageTop, law.iSecondMax};
}

// An FPGA channel gain for a white-balance setting (50 is unity, 0x80).
constexpr int WhiteBalanceChannel(int setting)
{
    return setting * 256 / 100;
}

constexpr int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// ---- Geometry --------------------------------------------------------------------------

// Hardware bin active: the flag and a bin the sensor bins itself.
constexpr bool CamRegHardBinActive(bool hardwareBin, int bin)
{
    return hardwareBin && bin >= 2 && bin <= 4;
}

// The factor between output and delivered frame (the bin the read-out still
// does): 2 for hardware bin 4, 1 for hardware bins 2 and 3, else the bin.
constexpr int CamRegSoftBin(bool hardwareBin, int bin)
{
    if (CamRegHardBinActive(hardwareBin, bin))
        return bin == 4 ? 2 : 1;
    return bin;
}

// The alignment rules of a region: width x bin a multiple of 8, height x bin
// even, and under hardware bin also width a multiple of 8 and height even.
constexpr bool CamRegRegionAligned(int width, int height, int bin, bool hardwareBin)
{
    if (CamRegHardBinActive(hardwareBin, bin) && (height % 2 != 0 || width % 8 != 0))
        return false;
    const long long w = static_cast<long long>(width) * bin, h = static_cast<long long>(height) * bin;
    return h % 2 == 0 && w % 8 == 0;
}

struct CamRegStart {
    int iAlignedX, iAlignedY; // the request, aligned (the correction maps compare these)
    int iStartX, iStartY;     // aligned and kept inside the sensor
};

constexpr CamRegStart CamRegStartPos(const CamRegFamily& f, int x, int y, int width, int height, int bin,
                                     int maxWidth, int maxHeight)
{
    const int ax = StepStart(x, bin == 3 ? f.iStartXAlignBin3 : f.iStartXAlign);
    const int ay = StepStart(y, f.iStartYAlign);
    return {ax, ay, StartWithinEdge(ax, static_cast<long long>(width) * bin, maxWidth),
            StartWithinEdge(ay, static_cast<long long>(height) * bin, maxHeight)};
}

// The FPGA's horizontal start: the start column in sensor-output columns
// plus the family's offset.
constexpr int CamRegHblk(const CamRegFamily& f, int startX, bool hardwareBin, int bin)
{
    unsigned int c = static_cast<unsigned int>(startX);
    if (CamRegHardBinActive(hardwareBin, bin))
        c = bin == 4 ? c / 2 : c / static_cast<unsigned int>(bin);
    return static_cast<int>(c) + f.iHblkAdd;
}

// ---- Timing and bandwidth ----------------------------------------------------------------------

// Line time, us (single precision, as the exposure arithmetic uses it).
constexpr float CamRegLineUs(int pkg, int clockKHz)
{
    return clockKHz > 0 ? static_cast<float>(pkg) * 1000.0f / static_cast<float>(clockKHz) : 0.0f;
}

// Frame time, us: the longest exposure that fits a frame of rows + blank
// lines (the start line is at least 1).
constexpr int CamRegFrameTimeUs(const CamRegFamily& f, int pkg, int clockKHz, long long rows)
{
    if (clockKHz <= 0)
        return 0;
    const double lineUs = static_cast<double>(pkg) * 1000.0 / clockKHz;
    return static_cast<int>(lineUs * static_cast<double>(rows + f.iBlankLines - 1));
}

// Transfer time of one frame through the DDR buffer, us.
constexpr int CamRegXferTimeUs(long long frameBytes, int percent, int rate)
{
    const double bytesPerUs = static_cast<double>(percent) * rate * 10 / 1000000.0;
    return bytesPerUs > 0 ? static_cast<int>(static_cast<double>(frameBytes) / bytesPerUs) : 0;
}

// The FPGA's bandwidth value of the DDR editions for a percentage on a link.
constexpr int CamRegBandwidthValue(int percent, int rate)
{
    const double share = static_cast<double>(percent) * rate / 400000.0;
    if (share <= 0)
        return 0xFFFE;
    const float value = static_cast<float>(25600.0 / share - 256.0);
    if (value >= 65536.0f)
        return 0xFFFE;
    return static_cast<int>(value);
}

// Without the DDR buffer the line is stretched so that the sensor never makes
// more data than the link's budget carries, then by the bandwidth percentage.
constexpr int CamRegNoDdrLine(const CamRegFamily& f, long long frameBytes, int maxDataSize, long long rows,
                              int clockKHz, int pkgMin, int percent)
{
    int pkg = pkgMin;
    if (frameBytes > 0 && maxDataSize > 0) {
        const double usbFps = static_cast<double>(maxDataSize) * 1000.0 / static_cast<double>(frameBytes);
        const float line = static_cast<float>(1000000.0 / usbFps / static_cast<double>(rows + f.iBlankLines) *
                                              clockKHz / 1000.0);
        pkg = static_cast<int>(line) > pkgMin ? static_cast<int>(line) : pkgMin;
    }
    const long long stretched = percent > 0 ? static_cast<long long>(pkg) * 100 / percent : pkg;
    return stretched > 0xFFFF ? 0xFFFF : static_cast<int>(stretched);
}

struct CamRegMaxFps {
    float fFps;
    float fDataRate; // MB/s
};

constexpr CamRegMaxFps CamRegMaxRate(const CamRegFamily& f, bool ddr, int clockKHz, int pkg, long long rows,
                                     long long columns, int bytesPerPixel, int percent, int rate, int frameTimeUs)
{
    const float bytes = static_cast<float>(rows * columns * bytesPerPixel);
    if (!ddr) {
        if (frameTimeUs <= 0)
            return {0.0f, 0.0f};
        const float fps = 1000000.0f / static_cast<float>(frameTimeUs);
        return {fps, bytes * fps / 1000000.0f};
    }
    if (pkg <= 0 || rows <= 0 || columns <= 0)
        return {0.0f, 0.0f};
    const float sensorFps = static_cast<float>(static_cast<double>(clockKHz) * 1000.0 /
                                               (static_cast<double>(rows + f.iBlankLines) * pkg));
    const float usbMBps = static_cast<float>(percent) * rate * 10 / 1000000.0f;
    const float usbFps = usbMBps * 1000000.0f / bytesPerPixel / static_cast<float>(rows) / static_cast<float>(columns);
    const float dataRate = bytes * sensorFps / 1000000.0f;
    return {sensorFps < usbFps ? sensorFps : usbFps, dataRate < usbMBps ? dataRate : usbMBps};
}

// ---- Exposure -----------------------------------------------------------------------------------

inline constexpr long long kCamRegMaxVmax = 0xFFFFFF;

struct CamRegShutter {
    long long llVmax;  // frame length, lines
    long long llSSH1;  // exposure start line
    int iExpLines;
};

// VMAX and the start line for a sensor exposure e: a frame of rows + blank
// lines while the exposure fits into the frame time, else a frame stretched
// to hold it.
constexpr CamRegShutter CamRegShutterLaw(const CamRegFamily& f, unsigned long long e, float lineUs, int frameTimeUs,
                                         long long rows)
{
    const long long lines = lineUs > 0 ? static_cast<long long>(static_cast<float>(e) / lineUs) : 0;
    long long vmax, ssh1;
    if (e > static_cast<unsigned long long>(frameTimeUs > 0 ? frameTimeUs : 0)) {
        vmax = lines + 1;
        ssh1 = 1;
    } else {
        vmax = rows + f.iBlankLines;
        ssh1 = vmax - lines;
        if (ssh1 < 1)
            ssh1 = 1;
    }
    if (vmax > kCamRegMaxVmax)
        vmax = kCamRegMaxVmax;
    return {vmax, ssh1, static_cast<int>(vmax - ssh1 - 2)};
}

// The FPGA's vertical blanking under hardware bin after an exposure change.
constexpr int CamRegHardBinVblk(int bin, long long vmax, int height)
{
    const bool shortFrame = vmax < static_cast<long long>(height) * bin + 48;
    if (bin == 2)
        return shortFrame ? 8 : 7;
    return shortFrame ? 6 : 5;
}

#endif // EKR_CAMREGLAWS_H
