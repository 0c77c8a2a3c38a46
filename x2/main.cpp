/*
 * The plug-in's entry points: the host finds them by name in the library and
 * makes one driver object per driver instance.
 */
#include <new>

#include "x2camera.h"

#define X2_EXPORT __attribute__((visibility("default")))

extern "C" X2_EXPORT int sbPlugInName2(BasicStringInterface& str)
{
    str = "X2Camera Plug In Example";
    return 0;
}

extern "C" X2_EXPORT int sbPlugInFactory2(const char* displayName, const int& instanceIndex, SerXInterface* serX,
                                          TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeper,
                                          BasicIniUtilInterface* iniUtil, LoggerInterface* logger,
                                          MutexInterface* mutex, TickCountInterface* tickCount, void** driver)
{
    *driver = nullptr;
    try {
        X2Camera* pCamera =
            new X2Camera(displayName, instanceIndex, serX, facade, sleeper, iniUtil, logger, mutex, tickCount);
        *driver = static_cast<CameraDriverInterface*>(pCamera);
    } catch (...) {
        // new has released the memory; the host finds no driver.
    }
    return 0;
}
