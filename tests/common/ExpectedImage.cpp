/*
 * Works through a recipe in place on one byte buffer, so each step sees the result of the one
 * before and their order matters. Mark repair, sample decoding, binning and Bayer conversion call
 * the library's own routines, while the flip and the grey expansion are written out here. The
 * first function only generates the pattern frame and hands it to the second.
 */
#include "ExpectedImage.h"

#include <algorithm>
#include <cstring>

#include "Algorithm.h"
#include "common/FrameLayout.h"

std::vector<uint8_t> ExpectedReadout(uint16_t usCounter, const ImageRecipe& r)
{
    const int iBytesPerSample = r.eType == EKR_IMG_RAW16 ? 2 : 1;
    // The frame is measured before binning: 100 x 50 output with bin 2 in RAW16 needs 200 * 100 *
    // 2 = 40000 bytes.
    const size_t szFrame = static_cast<size_t>(r.iSoftBin * r.iWidth) * (r.iSoftBin * r.iHeight) * iBytesPerSample;
    return ExpectedReadoutOf(sim::ExpectedFrame(r.eFrameFormat, usCounter, szFrame), r);
}

std::vector<uint8_t> ExpectedReadoutOf(std::vector<uint8_t> f, const ImageRecipe& r)
{
    const bool b16 = r.eType == EKR_IMG_RAW16;
    const int iBytesPerSample = b16 ? 2 : 1;
    const int iColumns = r.iSoftBin * r.iWidth, iRows = r.iSoftBin * r.iHeight;
    const size_t szFrame = static_cast<size_t>(iColumns) * iRows * iBytesPerSample;
    f.resize(std::max<size_t>(szFrame, 16)); // room for the algorithms' work on tiny frames
    if (r.bHeadWordOnly && r.eLayout == RecordFrameLayout::Usb2Head)
        RepairUsb2HeadWord(f.data(), iColumns, static_cast<long long>(szFrame));
    else
        RepairFrameMarks(r.eLayout, f.data(), iColumns, iRows, iBytesPerSample, r.bColor);
    // In a Bayer mosaic the next row with the same colours is two down, in a grey frame one down.
    // The row check keeps the copy inside the frame.
    const int iBelow = r.bColor ? 2 : 1;
    if (r.bFirstRowFromBelow && iRows > iBelow) {
        const size_t szRow = static_cast<size_t>(iColumns) * iBytesPerSample;
        std::memcpy(f.data(), f.data() + iBelow * szRow, szRow);
    }
    // Must precede binning, which calculates with sample values and not with the camera's byte
    // layout.
    if (b16)
        DecodeSamples16(r.eSample16, f.data(), static_cast<long long>(iColumns) * iRows);

    CAlgorithm algo;
    algo.SetBayer(r.iBayerPattern);
    if (r.iWbR != 50 || r.iWbB != 50)
        algo.SetRGBWB(r.iWbR, r.iWbB);
    // The same buffer seen as 16-bit samples, so the binned image ends up at its front.
    unsigned short* p16 = reinterpret_cast<unsigned short*>(f.data());
    if (r.iSoftBin > 1) {
        if (r.bColor && !r.bMonoBin)
            algo.ColorRAWBin(f.data(), p16, r.iWidth, r.iHeight, r.iSoftBin, b16);
        else
            algo.MonoBin(f.data(), p16, r.iWidth, r.iHeight, r.iSoftBin, b16);
    }
    const size_t szPixels = static_cast<size_t>(r.iWidth) * r.iHeight;
    if (r.iFlip != 0) {
        // The flip reads from a copy, since in place it would fetch pixels already overwritten.
        // With width 4 and bit 0 set, x = 0 takes column 3.
        const std::vector<uint8_t> g(f.begin(), f.begin() + static_cast<long>(szPixels * iBytesPerSample));
        const size_t szRow = static_cast<size_t>(r.iWidth) * iBytesPerSample;
        for (int y = 0; y < r.iHeight; y++)
            for (int x = 0; x < r.iWidth; x++) {
                const int sx = (r.iFlip & 1) ? r.iWidth - 1 - x : x;
                const int sy = (r.iFlip & 2) ? r.iHeight - 1 - y : y;
                std::memcpy(&f[y * szRow + x * iBytesPerSample], &g[sy * szRow + sx * iBytesPerSample],
                            iBytesPerSample);
            }
    }
    // The pixels are already flipped, but mirroring can also change which colour the mosaic starts
    // with, so the Bayer conversion gets both directions.
    const bool bFlipRow = (r.iFlip & 1) != 0, bFlipColumn = (r.iFlip & 2) != 0;
    std::vector<uint8_t> out;
    switch (r.eType) {
    case EKR_IMG_RAW8:
        out.assign(f.begin(), f.begin() + static_cast<long>(szPixels));
        break;
    case EKR_IMG_RAW16:
        out.assign(f.begin(), f.begin() + static_cast<long>(2 * szPixels));
        break;
    case EKR_IMG_Y8:
        out.resize(szPixels);
        if (r.bColor)
            algo.BayerConv(f.data(), out.data(), r.iWidth, r.iHeight, IMAGE_8BIT, bFlipColumn, bFlipRow);
        else
            std::copy(f.begin(), f.begin() + static_cast<long>(szPixels), out.begin());
        break;
    case EKR_IMG_RGB24:
        out.resize(3 * szPixels);
        if (r.bColor) {
            algo.BayerConv(f.data(), out.data(), r.iWidth, r.iHeight, IMAGE_RGB24, bFlipColumn, bFlipRow);
        } else {
            for (size_t i = 0; i < szPixels; i++)
                out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = f[i];
        }
        break;
    // Any other type returns an empty vector.
    default:
        break;
    }
    return out;
}
