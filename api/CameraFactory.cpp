// Registry of camera classes, keyed by position in the product-ID table.
#include "CameraFactory.h"

#include <atomic>
#include <cstring>

#include "ProductIds.h"

namespace {
// Zero at load (constant initialisation), so registrations made by static
// initialisers of any translation unit find the table ready.
std::atomic<CameraFactory> g_apFactories[EKR_PID_COUNT];
} // namespace

bool RegisterCameraClass(int iPosition, CameraFactory pFactory, CameraFactory* pPrevious)
{
    if (iPosition < 0 || iPosition >= EKR_PID_COUNT)
        return false;
    CameraFactory pOld = g_apFactories[iPosition].exchange(pFactory);
    if (pPrevious)
        *pPrevious = pOld;
    return true;
}

int RegisterCameraClass(const char* szClass, CameraFactory pFactory)
{
    int iCount = 0;
    for (int i = 0; szClass && i < EKR_PID_COUNT; i++) {
        if (PID_cameras[i].pszClass && strcmp(PID_cameras[i].pszClass, szClass) == 0) {
            g_apFactories[i] = pFactory;
            iCount++;
        }
    }
    return iCount;
}

CameraFactory FindCameraClass(int iPosition)
{
    if (iPosition < 0 || iPosition >= EKR_PID_COUNT)
        return nullptr;
    return g_apFactories[iPosition].load();
}
