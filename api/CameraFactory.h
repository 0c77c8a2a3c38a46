// Registry of camera classes, keyed by position in the product-ID table.
//
// Each model directory registers the classes it builds, for every table
// position a class serves, with EKR_REGISTER_CAMERA_CLASS at file scope:
//
//     EKR_REGISTER_CAMERA_CLASS(CCameraS807MC_Pro, 122)
//
// The public interface asks the registry for the class of a scanned product ID
// when it opens a camera; a position without a registered class cannot be opened.
#ifndef CAMERAFACTORY_H
#define CAMERAFACTORY_H

class CCameraBase;

// Creates one camera object of a class; takes no argument and cannot fail.
typedef CCameraBase* (*CameraFactory)();

// Installs pFactory (null removes the entry) for table position iPosition.
// The factory that was installed before is stored in *pPrevious when given.
// False, with nothing changed, for a position outside the table.
bool RegisterCameraClass(int iPosition, CameraFactory pFactory, CameraFactory* pPrevious = nullptr);

// The factory of a table position, null when none is registered or the
// position is outside the table.
CameraFactory FindCameraClass(int iPosition);

// Registers at static initialisation; used through EKR_REGISTER_CAMERA_CLASS.
struct CameraClassRegistrar {
    CameraClassRegistrar(int iPosition, CameraFactory pFactory)
    {
        RegisterCameraClass(iPosition, pFactory);
    }
};

#define EKR_REGISTER_CAMERA_CLASS(CLASS, POSITION)                                     \
    static CameraClassRegistrar s_EKRRegister_##CLASS##_##POSITION(                    \
        POSITION, []() -> CCameraBase* { return new CLASS; });

#endif // CAMERAFACTORY_H
