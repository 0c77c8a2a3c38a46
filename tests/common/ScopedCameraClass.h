// A camera class installed in the public interface's registry for the life of
// an object: tests that open a camera model of their own through the interface.
#ifndef EKR_TESTS_SCOPEDCAMERACLASS_H
#define EKR_TESTS_SCOPEDCAMERACLASS_H

#include "CameraFactory.h"

// Installs a factory at a table position for the life of the object.
class ScopedCameraClass {
public:
    ScopedCameraClass(int iPosition, CameraFactory pFactory) : iPos(iPosition)
    {
        RegisterCameraClass(iPos, pFactory, &pPrevious);
    }
    ~ScopedCameraClass() { RegisterCameraClass(iPos, pPrevious); }
    ScopedCameraClass(const ScopedCameraClass&) = delete;
    ScopedCameraClass& operator=(const ScopedCameraClass&) = delete;

private:
    int iPos;
    CameraFactory pPrevious = nullptr;
};

#endif // EKR_TESTS_SCOPEDCAMERACLASS_H
