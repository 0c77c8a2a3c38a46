// The family template of families 839 and 841 (VeryLargeFamily.h): the
// standby skeleton with the window of their sensors, whose start column stops
// at a cap while the FPGA skips the rest of the start, and the read-out's
// repair of a row the sensor's 3x3 bin delivers unusable at its full height.
#ifndef EKR_VERYLARGECAMERA_H
#define EKR_VERYLARGECAMERA_H

#include <mutex>

#include "EKRLog.h"
#include "standby/families/VeryLargeFamily.h"
#include "standby/StandbyLaws.h"
#include "standby/StandbyCamera.h"

template <class TBase, const veryLarge::Window& W>
class CVeryLargeCamera : public CStandbyCamera<TBase> {
    using Base = CStandbyCamera<TBase>;

public:
    using Base::Base;

    bool SetStartPos(int x, int y) override
    {
        {
            std::lock_guard<CMutex> lock(this->mtxUsb);
            const StartPos p = StandbyStartLaw(this->Family().window, x, y, this->bHardwareBin, this->iBin,
                                               this->iWidth, this->iHeight, this->iMaxWidth, this->iMaxHeight);
            this->iStartX = p.iX;
            this->iStartY = p.iY;
            this->iStartY = Registers().iStoredStartY;
        }
        this->MapsFollowStart();

        std::lock_guard<CMutex> lock(this->mtxUsb);
        DbgPrint(-1, "SetStartPos", "SetStartPos X: %d Y: %d\n", this->iStartX, this->iStartY);
        const veryLarge::WindowRegisters r = Registers();
        this->SetFPGAVBLK(static_cast<unsigned short>(r.iVblk));
        this->WriteSensor16(0x18C, static_cast<unsigned int>(r.iColumns));
        this->SetFPGAHBLK(static_cast<unsigned short>(r.iHblk));
        this->WriteSensor16(0x0A6, static_cast<unsigned int>(r.iStartUnits));
        this->WriteSensor16(0x006, static_cast<unsigned int>(r.iStartRow));
        return true;
    }

    bool Cam_SetResolution() override
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
        const long long rows = static_cast<long long>(this->ReadoutBin()) * this->iHeight;
        const long long columns = static_cast<long long>(this->ReadoutBin()) * this->iWidth;
        this->SetFPGABinDataLen(static_cast<unsigned int>(rows * columns * (this->bOutput16Bits ? 2 : 1) / 4));
        const veryLarge::WindowRegisters r = Registers();
        this->WriteSONYREG(0x187, r.ucRowMode);
        this->WriteSensor16(0x008, static_cast<unsigned int>(r.iRows));
        // The horizontal size of the window as it stands (with the columns
        // the FPGA skips), so that the region's start keeps its columns.
        if (W.bSizeWithRegion)
            this->WriteSensor16(0x18C, static_cast<unsigned int>(r.iColumns));
        this->SetFPGAHeight(static_cast<int>(rows));
        this->SetFPGAWidth(static_cast<int>(columns));
        return true;
    }

protected:
    int RowFromAbove() const override
    {
        return W.iBin3RepairRow >= 0 && this->Bin3Mode() && this->iHeight == W.iBin3FullRows ? W.iBin3RepairRow
                                                                                              : -1;
    }

private:
    // The window's registers for the stored region and start; under mtxUsb.
    veryLarge::WindowRegisters Registers() const
    {
        return veryLarge::WindowLaw(W, {this->iStartX, this->iStartY, this->SensorBins(), this->iBin, this->iWidth,
                                        this->iHeight, this->iMaxWidth, this->iFPGASkipColumn, this->iFPGASkipLine});
    }
};

#endif // EKR_VERYLARGECAMERA_H
