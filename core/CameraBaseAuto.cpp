/*
 * Automatic exposure, gain and white balance of CCameraBase.
 *
 * Both measurements look at the raw frame in the capture thread's transfer
 * buffer, before binning, gamma or colour conversion. Exposure and gain follow
 * the mean of a sparse grid over the central 60 % of the frame, with a dead
 * band of 15 % around the target; white balance follows texture-weighted
 * colour levels of 16 x 16 blocks. Short frames are handled by the auto-control
 * thread (SetGainExpFunc) about ten times a second; the capture thread runs the
 * same steps itself after each long frame.
 *
 * The steps change the camera only through the model's own setters.
 */
#include "CameraBase.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "EKRLog.h"

namespace {

// Exposures above this are "long": the gain is moved before the exposure.
const uint64_t kLongExposureUs = 100000;

} // namespace

// Width and height of the raw frame in samples as it sits in the transfer
// buffer, and whether it fits there. A frame that does not fit (a window the
// buffer was not sized for) is not measured.
bool CCameraBase::RawFrameGeometry(int& w, int& h, int& bytesPerSample)
{
    if (bFPGABin) {
        w = iWidth;
        h = iHeight;
    } else {
        bool hardBin = IsHardBinRun();
        w = hardBin ? iWidth : iBin * iWidth;
        h = hardBin ? iHeight : iBin * iHeight;
        if (bHardwareBin && iBin == 4) {
            w *= 2;
            h *= 2;
        }
    }
    bytesPerSample = bOutput16Bits ? 2 : 1;
    if (!pXferBuf || w <= 0 || h <= 0)
        return false;
    return uint64_t(w) * uint64_t(h) * bytesPerSample <= uBufBytes;
}

void CCameraBase::AutoExpGain(unsigned char* frame)
{
    // The callers test the flags too, but the application may switch the
    // automatic controls off meanwhile: a step must not then move a value the
    // user has set by hand.
    if (!bAutoExp && !bAutoGain)
        return;
    int W, H, bps;
    if (!frame || !RawFrameGeometry(W, H, bps))
        return;

    // Sample a 64 x 48 grid, jittered by 0 or 1 sample so that a fixed pattern
    // in the scene cannot line up with it. A private generator keeps the
    // application's rand() sequence untouched.
    std::minstd_rand rng(unsigned(time(nullptr)) + 1u);
    const int hiByte = (bps == 2) ? (bSample16HighInByte0 ? 0 : 1) : 0;
    const float stepX = W / 64.0f, stepY = H / 48.0f;
    unsigned sum = 0, count = 0;
    for (int i = 0; i < 64; i++) {
        int x = int(float(i * stepX)) + int(rng() & 1);
        if (x < W / 5 || x > 4 * W / 5 || x >= W)
            continue;
        for (int j = 0; j < 48; j++) {
            int y = int(float(j * stepY)) + int(rng() & 1);
            if (y < H / 5 || y > 4 * H / 5 || y >= H)
                continue;
            size_t idx = size_t(y) * size_t(W) + size_t(x);
            sum += frame[idx * bps + hiByte];
            count++;
        }
    }
    if (count == 0)
        return; // window too small for the grid

    unsigned mean = sum / count + 1;
    if (!IsHardBinRun() && bps == 1)
        mean *= unsigned(iBin * iBin); // the software bin sums the pixels
    if (bHardwareBin && iBin == 4)
        mean *= 4;
    const int M = mean > 255 ? 255 : int(mean);

    const int D = iDestBrightness;
    const int GR = iGainMax - iGainMin;
    const int band = D * 15 / 100;

    // Exposure changes; 'hold' applies the short-exposure hold: at two sensor
    // lines or fewer the exposure moves only for a large error.
    auto holdAllows = [&](int err) {
        int lines = iExpLines;
        if (lines > 2)
            return true;
        int pct = lines == 2 ? 30 : 45;
        return abs(err) >= D * pct / 100;
    };
    auto raiseExp = [&]() {
        uint64_t E = lExposure;
        uint64_t ceiling = uint64_t(iAutoExpMaxMs > 0 ? iAutoExpMaxMs : 0) * 1000u;
        uint64_t target = E + E * uint64_t(D - M) / 200u;
        SetExp(target < ceiling ? target : ceiling, true);
    };
    auto lowerExp = [&]() {
        uint64_t E = lExposure;
        SetExp(E - E * uint64_t(M - D) / 400u, true);
    };
    auto gainUp = [&](int step, bool bAuto) {
        int g = iGain + step;
        SetGain(g < iAutoGainMax ? g : iAutoGainMax, bAuto);
    };

    if (M < D - band) {
        if (!bAutoExp) {
            gainUp(GR / 50, bAutoGain);
        } else if (bAutoGain) {
            gainUp(GR / 100, true);
            if (lExposure > kLongExposureUs) {
                if (iGain == iAutoGainMax)
                    raiseExp();
                else
                    gainUp(GR / 50, bAutoGain);
            } else {
                if (holdAllows(M - D))
                    raiseExp();
                gainUp(GR / 100, bAutoGain);
            }
        } else if (holdAllows(M - D)) {
            raiseExp();
        }
    } else if (M > D + band) {
        if (!bAutoExp) {
            SetGain(iGain - GR / 100, bAutoGain);
        } else if (lExposure > kLongExposureUs) {
            lowerExp();
        } else {
            if (holdAllows(M - D))
                lowerExp();
            if (bAutoGain) {
                auto gainDown = [&]() {
                    int g = iGain - GR / 100;
                    SetGain(g > 1 ? g : 1, bAutoGain);
                };
                gainDown();
                if (iExpLines <= 2)
                    gainDown();
            }
        }
    }

    DbgPrint(-1, "AutoExpGain", "Dest:%d Mean:%d  gain:%d exp:%llu reg:0x%x\n", D, M, int(iGain),
             (unsigned long long)lExposure, unsigned(iExpLines));
}

void CCameraBase::AutoWhiBal(unsigned char* frame)
{
    if (bIsColor)
        AutoWB_RAW(frame);
}

void CCameraBase::AutoWB_RAW(unsigned char* frame)
{
    int W, H, bps;
    if (!bAutoWB || !frame || !RawFrameGeometry(W, H, bps))
        return;
    const int bw = W / 16, bh = H / 16;
    if (bw < 2 || bh < 2)
        return; // window too small for 16 x 16 blocks of Bayer cells

    // The block statistics sample a 10 x 10 grid per block and read the 2 x 2
    // cell at each grid point, so the last block reaches one sample past its
    // own corner; make sure that stays inside the buffer.
    {
        int x0 = 15 * W / 16, y0 = 15 * H / 16;
        int xmax = x0 + int(9 * (bw / 10.0f)) + 1;
        int ymax = y0 + int(9 * (bh / 10.0f)) + 1;
        uint64_t last = (uint64_t(ymax) * uint64_t(W) + uint64_t(xmax) + 1) * uint64_t(bps);
        if (last > uBufBytes)
            return;
    }

    // Per block and colour (0 red, 1 green, 2 blue): mean and deviation.
    std::vector<int> mean(256 * 3), dev(256 * 3);
    for (int r = 0; r < 16; r++) {
        for (int k = 0; k < 16; k++) {
            int b = r * 16 + k;
            int d[3] = {0, 0, 0}, m[3] = {0, 0, 0};
            m_Algorithm.Get_variance_ave_RAW(frame, k * W / 16, r * H / 16, bw, bh, W, H, d, m,
                                              bOutput16Bits);
            for (int c = 0; c < 3; c++) {
                if (d[c] < 0)
                    DbgPrint(-1, "AutoWB_RAW", "err0\n");
                dev[b * 3 + c] = d[c];
                mean[b * 3 + c] = m[c];
            }
        }
    }

    // Colour levels: block means weighted by their texture.
    int level[3];
    for (int c = 0; c < 3; c++) {
        long long S = 0;
        for (int b = 0; b < 256; b++)
            S += dev[b * 3 + c];
        double L;
        if (S != 0) {
            L = 0;
            for (int b = 0; b < 256; b++)
                L += double(dev[b * 3 + c]) * mean[b * 3 + c] / double(S + 1);
        } else {
            L = mean[c];
        }
        if (L <= 0)
            DbgPrint(-1, "AutoWB_RAW", "err1\n");
        level[c] = int(L);
    }
    const int R = level[0], G = level[1], B = level[2];
    if (R <= 9 && G <= 9 && B <= 9)
        return; // too dark to judge

    auto within = [&](int pct) {
        return abs(G - R) * 100 <= pct * G && abs(G - B) * 100 <= pct * G;
    };
    if ((bAutoExp || bAutoGain) && within(10))
        return;
    if (within(4))
        return;

    auto scale = [&](int wb, int level) {
        int v = wb * G / (level + 1);
        // Small factors would never move by the ratio alone.
        if (v <= wb && level < G && wb <= 4)
            v++;
        return v;
    };
    int newR = scale(iWB_R, R);
    int newB = scale(iWB_B, B);
    DbgPrint(-1, "AutoWB_RAW", " IR:%d IB:%d\n", newR, newB);
    SetRGBBalance(newR, newB, bAutoWB);
}

/*
 * Body of the auto-control thread. Works only while both the exposure and the
 * frame time are below iAutoExpCeilingUs (longer frames are handled by the
 * capture thread after each frame). White balance runs on every fourth
 * working pass. The run flag is tested every 10 ms, so a stop takes effect
 * within about 10 ms plus a step in progress.
 */
void CCameraBase::SetGainExpFunc(std::atomic<bool>* run, void* camera)
{
    CCameraBase* cam = static_cast<CCameraBase*>(camera);
    auto sleepWhileRunning = [run](int slices) {
        for (int i = 0; i < slices; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!run->load())
                return false;
        }
        return true;
    };

    const int64_t T = int64_t(cam->iFrameTimeUs) + cam->iXferTimeUs;
    int n = 0;
    if (sleepWhileRunning(20)) {
        while (run->load()) {
            const int64_t ceiling = cam->iAutoExpCeilingUs;
            if (int64_t(cam->lExposure) < ceiling && T < ceiling) {
                if (cam->bAutoExp || cam->bAutoGain)
                    cam->AutoExpGain(cam->pXferBuf);
                if (cam->bIsColor && cam->bAutoWB) {
                    if (n <= 2) {
                        n++;
                    } else {
                        cam->AutoWhiBal(cam->pXferBuf);
                        n = 0;
                    }
                }
            }
            if (!sleepWhileRunning(10))
                break;
        }
    }
    DbgPrint(-1, "SetGainExpFunc", "Thread SetGainExpFunc Exit!\n");
}
