// A model class whose every model operation refuses: for tests of what the
// camera base and the public interface do on their own (construction, open,
// close, dispatch). It sets none of the model values itself.
#ifndef EKR_TESTS_REFUSINGCAMERA_H
#define EKR_TESTS_REFUSINGCAMERA_H

#include "CameraBase.h"

class CRefusingCamera : public CCameraBase {
public:
    ~CRefusingCamera() override { CloseCamera(); }
    bool InitCamera() override { return false; }
    bool SetResolution(int, int, int, IMAGE_TYPE) override { return false; }
    bool ResolutionAccepted(int, int, int, IMAGE_TYPE) const override { return false; }
    bool SetStartPos(int, int) override { return false; }
    bool SetGain(int, bool) override { return false; }
    bool SetRGBBalance(int, int, bool) override { return false; }
    bool SetExp(unsigned long long, bool) override { return false; }
    bool GetImage(unsigned char*, int, int) override { return false; }
};

#endif // EKR_TESTS_REFUSINGCAMERA_H
