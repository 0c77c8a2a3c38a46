// Registry of camera classes, keyed by position in the product-ID table
// (PID_cameras of ProductIds.h, whose entries name the class they select).
//
// Each model directory registers the classes it builds, at file scope of the
// class's source file:
//
//     EKR_REGISTER_CAMERA_CLASS(CCameraS807MC_Pro)
//
// (model code uses its skeleton's one-line edition macro, which first checks
// the class against its record and this table), which installs a factory at every table position that names the class. The
// public interface asks the registry for the class of a scanned product ID when
// it opens a camera; a position without a registered class cannot be opened.
#ifndef CAMERAFACTORY_H
#define CAMERAFACTORY_H

class CCameraBase;

// Creates one camera object of a class; takes no argument and cannot fail.
typedef CCameraBase* (*CameraFactory)();

// Installs pFactory (null removes the entry) at table position iPosition. The
// factory installed before is stored in *pPrevious when given. False, with
// nothing changed, for a position outside the table.
bool RegisterCameraClass(int iPosition, CameraFactory pFactory, CameraFactory* pPrevious = nullptr);

// Installs pFactory at every table position whose entry names szClass and
// that holds no other class; returns the number of positions it holds there.
// A position that already holds a different class keeps it (the second
// registration is refused and logged), and a name no entry holds is logged.
int RegisterCameraClass(const char* szClass, CameraFactory pFactory);

// The factory of a table position, null when none is registered or the
// position is outside the table.
CameraFactory FindCameraClass(int iPosition);

// Registers at static initialisation; used through EKR_REGISTER_CAMERA_CLASS.
struct CameraClassRegistrar {
    CameraClassRegistrar(const char* szClass, CameraFactory pFactory)
    {
        RegisterCameraClass(szClass, pFactory);
    }
};

#define EKR_REGISTER_CAMERA_CLASS(CLASS)                                                  \
    static CameraClassRegistrar s_EKRRegister_##CLASS(#CLASS,                              \
                                                      []() -> CCameraBase* { return new CLASS; });

#endif // CAMERAFACTORY_H
