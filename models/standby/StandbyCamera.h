// CStandbyCamera: the skeleton of the standby camera classes.
//
// Large-format sensors whose FPGA buffers each frame in its DDR memory, built
// from a family record (StandbyFamily: tables, modes, registers, rules) and an
// edition record (CameraRecord). The class is a template over its base:
// CCameraCool for cooled editions, CCameraBase for the others; an edition
// class is a thin class that passes its two records (StandbyEdition.h).
//
// Sensor and FPGA programming:
//   - No register hold: every mode change writes the start-up table again and
//     then the mode's whole table.
//   - Four read-out modes: full resolution (wide ADC), full resolution high
//     speed, the sensor's 2x2 binning (hardware bin 2, and 4 with a 2x2
//     software bin after it) and its 3x3 binning (hardware bin 3).
//   - The sensor sits in standby (a bit of its power register) whenever no
//     capture runs; the capture and trigger threads wake it (wake-up bit, a
//     pause, standby cleared) and put it back when they end.
//   - Line lengths depend on the board: the fast board (found by the FPGA's
//     board type at InitCamera) runs shorter lines. Like every value the
//     family keeps per class, they live in each camera object.
//   - The exposure is set as frame length (FPGA VMAX) and shutter start; in
//     long-exposure mode the FPGA times the exposure in step with the sensor,
//     which runs frames a little longer than the frame time.
//
// Derived quantities: the effective bin (StandbyEffectiveBin: the bin at
// which frames arrive), rows and columns (effective bin x iHeight, iWidth),
// line time usPkg x 1000 / iCMOSClk us.
//
// Threads and locking as in the frame-buffer skeleton: the setters run on
// application, capture and auto-control threads at once; the register lock
// (mtxUsb, recursive) covers every multi-register sequence and the members it
// updates, and is never held while a thread is joined. The threads are the
// capture engine's (common/CaptureEngine.h).
#ifndef EKR_STANDBYCAMERA_H
#define EKR_STANDBYCAMERA_H

#include "common/SkeletonCamera.h"
#include "standby/StandbyFamily.h"

template <class TBase>
class CStandbyCamera : public CSkeletonCamera<TBase> {
    using Skeleton = CSkeletonCamera<TBase>;

public:
    using Skeleton::GetRealImageSize;
    using Skeleton::iBlankLineOffset;
    using Skeleton::iFPGASkipLine;
    using Skeleton::iFrameLengthPkgMin;
    using Skeleton::iMaxDataSize;

    CStandbyCamera(const StandbyFamily& family, const CameraRecord& edition);

    // ---- Virtual operations of CCameraBase -------------------------------
    bool InitCamera() override;
    bool SetResolution(int width, int height, int bin, IMAGE_TYPE type) override;
    bool ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const override;
    bool SetStartPos(int x, int y) override;
    bool SetGain(int gain, bool bAuto) override;
    bool SetBrightness(int offset) override;
    bool SetHighSpeedMode(bool on) override;
    bool SetHardwareBin(bool on) override;
    bool SetEnableDDR(bool on) override;
    bool SetExp(unsigned long long us, bool bAuto) override;
    float GetSensorTempInside() override;
    bool IsHardBinRun() override;
    bool GetRollingInterval(int& interval) override;
    bool GetSHR0Time(float& us) override;

    // ---- Skeleton operations ---------------------------------------------
    // Writes the start-up table and the table of the mode that the flags and
    // bin select, and sets the timing values of that mode. Stores iBin first.
    bool InitSensorMode(bool hardwareBin, int bin, bool highSpeed, IMAGE_TYPE type) override;
    bool Cam_SetResolution() override;         // window size to sensor and FPGA
    bool CamSetStandby(bool on);
    bool CamSetWakeup(bool on);
    // The bit fields of the family's mode register, read, merged and written.
    bool CamSetMode(unsigned char mode);
    bool CamSetADBit(unsigned char bits);
    bool StartSensorStreaming() override;
    bool StopSensorStreaming() override;

    const StandbyFamily& Family() const { return *pFamily; }

    // ---- Values the family keeps per class, here per camera (under mtxUsb) --
    bool bFastBoard = false;                  // the FPGA reported the fast board
    int aiModePkg[SB_MODE_COUNT] = {};        // line lengths of the modes on this board
    int iFPGASkipColumn;                      // columns the FPGA drops at the left
    int iSHR0 = 0;                            // shutter start as last written

protected:
    int ReadoutBin() const override;          // the effective bin
    ADC_BIT OutputAdc(bool out16) override;   // narrow while the sensor bins or in high speed
    typename Skeleton::BandwidthApplied ProgramBandwidth(int value, int percent) override;
    bool SensorBins() const;                  // hardware bin with bin 2 to 4
    bool Bin3Mode() const;                    // the sensor's 3x3 mode
    bool HighSpeedExists() const;             // the board has the high-speed read-out
    bool FpgaCropsColumns() const;            // the FPGA crops the columns, the window takes its binned rows
    // A region of height rows at the bin reads out at least the family's
    // fewest rows (logged when not).
    bool RowsAccepted(bool hardwareBin, int bin, int height) const;
    // The line a family that logs it writes with a region's image type: for
    // a region within the sensor, before its alignment is judged.
    void LogResolutionType(IMAGE_TYPE type) const;
    void UseBoardLineLengths(bool fast);      // the line lengths of the fast board or of the others
    bool SetPowerBit(unsigned char bit, bool on);
    bool SetModeRegister(unsigned char (*merge)(unsigned char, int), int value);
    int CapBandwidth(int percent) override;   // the family's floor
    void CalcFrameTime() override;            // in 1 / iRowsPerLine lines where the family reads several rows
    void LongExposureStep(int pass) override; // the sensor bit steps of a pass (-1: after the polls)
    void AfterSnapDelivered() override;       // the FPGA's measured exposure, where the family reads it

private:
    const StandbyFamily* pFamily;
    // The long exposure's actions at the family's passes (with the hooks of
    // its sensor bit steps), and its closing.
    LongExposureAction aTicks[3 + kStandbyMaxBitPasses];
    LongExposureAction aClosing[6];
    // The family's lines once the trigger signal rose and once it fell.
    LongExposureAction aSignalUp;
    LongExposureAction aSignalDown;
};

#endif // EKR_STANDBYCAMERA_H
