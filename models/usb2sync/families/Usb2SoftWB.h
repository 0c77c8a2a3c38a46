// Software white balance of the 854 and 855 colour cameras, as pure
// functions over an RGB24 image (bytes blue, green, red per pixel, as the
// demosaic writes them).
//
// The image is measured on a 16 x 16 grid of blocks: per block and channel
// the mean and the mean absolute deviation. A channel's level is the mean of
// the block means weighted by their deviations, so that structured blocks
// count and flat ones (deviation 0) do not. The step then moves red and blue
// towards green: new value = green x value / (level + 1), unless the levels
// already lie within the tolerance (10 with automatic exposure or gain on,
// else 4).
//
// Header only and free of library dependencies.
#ifndef EKR_USB2SOFTWB_H
#define EKR_USB2SOFTWB_H

#include <cstdlib>

namespace usb2wb {

inline constexpr int kGrid = 16;

// Mean and mean absolute deviation of each channel of one block.
struct BlockStats {
    int aiMean[3];
    int aiDev[3];
};

// The statistics of the block of bw x bh pixels at (x0, y0) of an RGB24
// image `width` pixels wide: mean_c = sum / N + 1 and dev_c = sum |v - mean_c|
// / N (unsigned integer divisions; N = bw x bh, at least 1).
inline BlockStats Get_variance_ave(const unsigned char* rgb, int width, int x0, int y0, int bw, int bh)
{
    BlockStats s{};
    const unsigned int n = static_cast<unsigned int>(bw) * static_cast<unsigned int>(bh);
    if (n == 0)
        return s;
    unsigned int sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + bh; y++)
        for (int x = x0; x < x0 + bw; x++)
            for (int c = 0; c < 3; c++)
                sum[c] += rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
    for (int c = 0; c < 3; c++)
        s.aiMean[c] = static_cast<int>(sum[c] / n + 1);
    unsigned int dev[3] = {0, 0, 0};
    for (int y = y0; y < y0 + bh; y++)
        for (int x = x0; x < x0 + bw; x++)
            for (int c = 0; c < 3; c++)
                dev[c] += static_cast<unsigned int>(
                    std::abs(rgb[(static_cast<size_t>(y) * width + x) * 3 + c] - s.aiMean[c]));
    for (int c = 0; c < 3; c++)
        s.aiDev[c] = static_cast<int>(dev[c] / n);
    return s;
}

// The weighted levels of an image (blue, green, red: bytes 0, 1, 2).
// bMeasured is false for an image narrower or lower than the grid, whose
// blocks would be empty: such an image is not measured.
struct Levels {
    bool bMeasured = false;
    int iBlue = 0, iGreen = 0, iRed = 0;
};

inline Levels MeasureLevels(const unsigned char* rgb, int width, int height)
{
    Levels l;
    if (rgb == nullptr || width < kGrid || height < kGrid)
        return l;
    float weighted[3] = {0, 0, 0};
    float devSum[3] = {0, 0, 0};
    BlockStats blocks[kGrid * kGrid];
    for (int i = 0; i < kGrid; i++)
        for (int j = 0; j < kGrid; j++)
            blocks[i * kGrid + j] =
                Get_variance_ave(rgb, width, width * j / kGrid, height * i / kGrid, width / kGrid, height / kGrid);
    for (const BlockStats& b : blocks)
        for (int c = 0; c < 3; c++)
            devSum[c] += static_cast<float>(b.aiDev[c]);
    for (const BlockStats& b : blocks)
        for (int c = 0; c < 3; c++)
            weighted[c] += static_cast<float>(b.aiDev[c]) * static_cast<float>(b.aiMean[c]) / (devSum[c] + 1);
    l.bMeasured = true;
    l.iBlue = static_cast<int>(weighted[0]);
    l.iGreen = static_cast<int>(weighted[1]);
    l.iRed = static_cast<int>(weighted[2]);
    return l;
}

// One correction step from the levels and the values in force; bChange false
// when the levels lie within the tolerance.
struct Step {
    bool bChange = false;
    int iRed = 0, iBlue = 0;
};

inline Step CorrectionStep(const Levels& l, int wbR, int wbB, bool autoExpOrGain)
{
    Step s;
    const int dBlue = std::abs(l.iGreen - l.iBlue), dRed = std::abs(l.iGreen - l.iRed);
    const int tolerance = autoExpOrGain ? 10 : 4;
    if (dBlue <= tolerance && dRed <= tolerance)
        return s;
    s.bChange = true;
    s.iRed = l.iGreen * wbR / (l.iRed + 1);
    s.iBlue = l.iGreen * wbB / (l.iBlue + 1);
    // Small values move by at least one.
    if (s.iRed <= wbR && l.iGreen > l.iRed && wbR <= 4)
        s.iRed++;
    if (s.iBlue <= wbB && l.iGreen > l.iBlue && wbB <= 4)
        s.iBlue++;
    return s;
}

} // namespace usb2wb

#endif // EKR_USB2SOFTWB_H
