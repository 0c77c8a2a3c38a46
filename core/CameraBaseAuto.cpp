/*
 * Automatic exposure, gain and white balance of CCameraBase.
 *
 * Both measurements look at a complete raw frame as it came from the camera,
 * before binning, gamma or colour conversion. Exposure and gain follow the
 * mean of a sparse grid over the central 60 % of the frame, with a dead band
 * of 15 % around the target; white balance follows texture-weighted colour
 * levels of 16 x 16 blocks. Short frames are handled by the auto-control
 * thread (SetGainExpFunc) about ten times a second; the capture thread runs the
 * same steps itself after each long frame, on the frame it has just handed to
 * the ring (no transfer writes into it before the step is over).
 *
 * The auto-control thread never reads the transfer buffer, which the next
 * frame's transfers fill meanwhile: it asks for a frame (iAutoFrameState) a
 * little more than one frame period before its next step, and the capture
 * thread copies the next frame it hands to the ring into pAutoFrame
 * (KeepAutoFrame). So each step measures the last frame completed before it,
 * at the cost of one frame copy per step, and the capture thread never waits.
 *
 * The members a step reads (geometry, flags, gain, exposure, exposure lines,
 * white balance) are read under the register lock mtxUsb, under which the
 * models' setters change them; the setters themselves are called with it held,
 * so that a step's reads and its changes are not interleaved with another
 * thread's setter.
 *
 * The steps change the camera only through the model's own setters.
 */
#include "CameraBase.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "EKRLog.h"

namespace {

// Exposures above this are "long": the gain is moved before the exposure.
const uint64_t kLongExposureUs = 100000;

// Pacing of the auto-control thread, in 10-ms slices: the start delay and the
// pause between two passes.
constexpr int kAutoStartSlices = 20;
constexpr int kAutoPauseSlices = 10;
constexpr int kSliceUs = 10000;

} // namespace

void CCameraBase::KeepAutoFrame(const unsigned char* frame, size_t bytes)
{
    int wanted = AUTO_FRAME_WANTED;
    if (!frame || !iAutoFrameState.compare_exchange_strong(wanted, AUTO_FRAME_FILLING))
        return;
    // pAutoFrame is made before the first request and lives as long as the object.
    memcpy(pAutoFrame.get(), frame, bytes < FrameBufferBytes() ? bytes : FrameBufferBytes());
    iAutoFrameState.store(AUTO_FRAME_READY);
}

unsigned char* CCameraBase::TakeAutoFrame()
{
    return iAutoFrameState.load() == AUTO_FRAME_READY ? pAutoFrame.get() : nullptr;
}

void CCameraBase::WantAutoFrame()
{
    if (!pAutoFrame && FrameBufferBytes() > 0)
        pAutoFrame = NewFrameMemory(FrameBufferBytes());
    if (!pAutoFrame)
        return;
    // A frame being copied is left to finish; the copy is then simply newer.
    int state = iAutoFrameState.load();
    if (state != AUTO_FRAME_FILLING)
        iAutoFrameState.compare_exchange_strong(state, AUTO_FRAME_WANTED);
}

// Width and height of the raw frame in samples, and whether it fits a
// frame-sized buffer (the transfer buffer, or the auto-control thread's copy).
// A frame that does not fit (a window the buffer was not sized for) is not
// measured. Called under mtxUsb.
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
    if (uBufBytes == 0 || w <= 0 || h <= 0) // no buffers made yet
        return false;
    return uint64_t(w) * uint64_t(h) * bytesPerSample <= uBufBytes;
}

void CCameraBase::AutoExpGain(unsigned char* frame)
{
    // The callers test the flags too, but the application may switch the
    // automatic controls off meanwhile: a step must not then move a value the
    // user has set by hand.
    int W, H, bps;
    bool hardBinRun, hardBin4;
    int bin;
    {
        std::lock_guard<CMutex> lock(mtxUsb);
        if (!bAutoExp && !bAutoGain)
            return;
        if (!frame || !RawFrameGeometry(W, H, bps))
            return;
        hardBinRun = IsHardBinRun();
        hardBin4 = bHardwareBin && iBin == 4;
        bin = iBin;
    }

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
    if (!hardBinRun && bps == 1)
        mean *= unsigned(bin * bin); // the software bin sums the pixels
    if (hardBin4)
        mean *= 4;
    const int M = mean > 255 ? 255 : int(mean);

    // The step reads and changes the members under the lock of the setters.
    std::lock_guard<CMutex> lock(mtxUsb);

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
    bool out16;
    {
        std::lock_guard<CMutex> lock(mtxUsb);
        if (!bAutoWB || !frame || !RawFrameGeometry(W, H, bps))
            return;
        out16 = bOutput16Bits;
    }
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
            m_Algorithm.Get_variance_ave_RAW(frame, k * W / 16, r * H / 16, bw, bh, W, H, d, m, out16);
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

    std::lock_guard<CMutex> lock(mtxUsb);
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
 * working pass. A pass works on the frame the capture thread copied for it;
 * one without a frame (none was handed to the ring since the request) does
 * nothing and does not count. The request goes out one frame period (and a
 * slice) before the pause ends, so the copy is the last frame completed
 * before the pass. The run flag is tested every 10 ms, so a stop takes effect
 * within about 10 ms plus a step in progress.
 */
void CCameraBase::SetGainExpFunc(std::atomic<bool>* run, void* camera)
{
    CCameraBase* cam = static_cast<CCameraBase*>(camera);
    int64_t T;
    {
        std::lock_guard<CMutex> lock(cam->mtxUsb);
        T = int64_t(cam->iFrameTimeUs) + cam->iXferTimeUs;
    }
    // Whether a pass works now, and which steps it makes.
    auto working = [cam, T](bool& expGain, bool& wb) {
        std::lock_guard<CMutex> lock(cam->mtxUsb);
        const int64_t ceiling = cam->iAutoExpCeilingUs;
        expGain = cam->bAutoExp || cam->bAutoGain;
        wb = cam->bIsColor && cam->bAutoWB;
        return int64_t(cam->lExposure) < ceiling && T < ceiling && (expGain || wb);
    };
    // Sleeps the slices; in the last frame period (and a slice) of them asks
    // for a frame, when the next pass will need one.
    const int64_t frameSlices = (T > 0 ? T : 0) / kSliceUs + 2;
    auto sleepWhileRunning = [run, cam, frameSlices, &working](int slices) {
        for (int i = 0; i < slices; i++) {
            bool expGain, wb;
            if (slices - i <= frameSlices && cam->iAutoFrameState.load() == AUTO_FRAME_IDLE && working(expGain, wb))
                cam->WantAutoFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!run->load())
                return false;
        }
        return true;
    };

    cam->iAutoFrameState.store(AUTO_FRAME_IDLE);
    int n = 0;
    if (sleepWhileRunning(kAutoStartSlices)) {
        while (run->load()) {
            bool expGain, wb;
            unsigned char* frame = working(expGain, wb) ? cam->TakeAutoFrame() : nullptr;
            if (frame) {
                if (expGain)
                    cam->AutoExpGain(frame);
                if (wb) {
                    if (n <= 2) {
                        n++;
                    } else {
                        cam->AutoWhiBal(frame);
                        n = 0;
                    }
                }
            }
            // The copy is used (or the pass did not work): the next one is
            // asked for during the pause.
            int ready = AUTO_FRAME_READY;
            cam->iAutoFrameState.compare_exchange_strong(ready, AUTO_FRAME_IDLE);
            if (!sleepWhileRunning(kAutoPauseSlices))
                break;
        }
    }
    // A copy still being made finishes into the buffer, which the object keeps.
    int wanted = AUTO_FRAME_WANTED;
    cam->iAutoFrameState.compare_exchange_strong(wanted, AUTO_FRAME_IDLE);
    DbgPrint(-1, "SetGainExpFunc", "Thread SetGainExpFunc Exit!\n");
}
