// The cooled-edition cameras on the frame-buffer skeleton: the skeleton with
// the subsystem's window rule (CooledWindow.h) in place of the skeleton's own
// start and size registers. Everything else these cameras do is the
// skeleton's, driven by their family records.
//
// A family names its window numbers once:
//
//     template <class TBase>
//     using CCamera812 = CCooledCamera<TBase, family812::kWindow>;
//     EKR_FRAMEBUFFER_EDITION(CCameraS812MC, family812::kFamily, family812::kMC, CCamera812)
#ifndef EKR_COOLEDCAMERA_H
#define EKR_COOLEDCAMERA_H

#include <mutex>

#include "EKRLog.h"
#include "framebuffer/families/CooledWindow.h"
#include "framebuffer/FrameBufferEdition.h"

// Turns the stored region of a camera into sensor window registers and FPGA blanking and size.
// Both overrides take the USB lock, pass the current members and the family's numbers W to a pure
// law, then write the result with the sensor writes bracketed by SensorHold. One places the start,
// the other sets the size, and both must use the same answer on whether the FPGA crops.
template <class TBase, const cooled::CooledWindow& W>
class CCooledCamera : public CFrameBufferCamera<TBase> {
    static_assert(cooled::CheckCooledWindow(W));

public:
    CCooledCamera(const FrameBufferFamily& family, const CameraRecord& edition)
        : CFrameBufferCamera<TBase>(family, edition)
    {
    }

    bool SetStartPos(int x, int y) override
    {
        // Must come first: the law below reads iStartX and iStartY, not the arguments.
        this->StoreStartPos(x, y);
        std::lock_guard<CMutex> lock(this->mtxUsb);
        const cooled::CooledStart s = cooled::CooledStartLaw(W, this->iStartX, this->iStartY, this->iHeight, FpgaCrops());
        this->SetFPGAHBLK(static_cast<unsigned short>(s.iHBlank));
        // When the FPGA crops, the start moves into the blanks: a start of (100, 40) adds 100 to
        // the horizontal and 40 to the vertical blank. Otherwise neither depends on the start.
        this->SetFPGAVBLK(static_cast<unsigned short>(this->iFPGASkipLine + s.iVBlankAdd));
        this->SensorHold(true);
        this->WriteSensorList(this->Family().window.startPosInHold);
        this->WriteSensor16(cooled::kRegHStart, static_cast<unsigned int>(s.iHStart));
        this->WriteSensor16(cooled::kRegVStart, static_cast<unsigned int>(s.iVStart));
        this->WriteSONYREG(cooled::kRegVStartCopyLow, static_cast<unsigned char>((s.iVStart + 1) & 0xFF));
        this->WriteSONYREG(cooled::kRegVStartCopyHigh, static_cast<unsigned char>((s.iVStart >> 8) & 0xFF));
        this->WriteSensor16(cooled::kRegOffset1, static_cast<unsigned int>(s.iOffset1));
        this->WriteSensor16(cooled::kRegOffset2, static_cast<unsigned int>(s.iOffset2));
        this->WriteSensor16(cooled::kRegEnd, static_cast<unsigned int>(s.iEnd));
        this->SensorHold(false);
        return true;
    }

    bool Cam_SetResolution() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        // Size before software binning: SoftBin 2 with iWidth 1000 needs 2000 columns. The window
        // end still takes the binned iHeight.
        const int columns = this->SoftBin() * this->iWidth;
        const int rows = this->SoftBin() * this->iHeight;
        DbgPrint(-1, "Cam_SetResolution", "SetResolution: iWidth:%d, iHeight:%d\n", columns, rows);
        const cooled::CooledSize s = cooled::CooledSizeLaw(W, columns, rows, this->iStartY, this->iHeight, FpgaCrops());
        DbgPrint(-1, "Cam_SetResolution", "SetResolution: iSensorWidth:%d, iSensorHeight:%d\n",
                 s.iWidthReg - W.iAddedColumns, rows);
        this->SensorHold(true);
        this->WriteSensor16(cooled::kRegWidth, static_cast<unsigned int>(s.iWidthReg));
        for (unsigned short reg : cooled::kRegHeight)
            this->WriteSensor16(reg, static_cast<unsigned int>(s.iHeightReg));
        this->WriteSensor16(cooled::kRegEnd, static_cast<unsigned int>(s.iEnd));
        this->SensorHold(false);
        this->SetFPGAHeight(rows);
        // Gets the unrounded columns: with iWidthAlign 16, 1000 columns make the sensor width 1008
        // before iAddedColumns, but the FPGA still gets 1000.
        this->SetFPGAWidth(columns);
        return true;
    }

private:
    // Depends on the current read-out, so a change of it outdates the registers both methods
    // wrote.
    bool FpgaCrops() const { return W.bHardBinFpgaCrop && this->HardBinReadout(); }
};

#endif // EKR_COOLEDCAMERA_H
