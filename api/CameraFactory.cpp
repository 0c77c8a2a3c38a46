// Registry of camera classes, keyed by position in the product-ID table.
#include "CameraFactory.h"

#include <atomic>
#include <cstring>

#include "EKRLog.h"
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
    bool bNamed = false;
    for (int i = 0; szClass && i < EKR_PID_COUNT; i++) {
        if (!PID_cameras[i].pszClass || strcmp(PID_cameras[i].pszClass, szClass) != 0)
            continue;
        bNamed = true;
        // A position keeps the class registered first: a second, different
        // class there is refused (registering the same factory again is not).
        CameraFactory pOld = nullptr;
        if (!g_apFactories[i].compare_exchange_strong(pOld, pFactory) && pOld != pFactory) {
            DbgPrint(-1, "RegisterCameraClass", "%s refused: position %d (product 0x%04x) has another class\n",
                     szClass, i, PID_cameras[i].usPID);
            continue;
        }
        iCount++;
    }
    if (szClass && !bNamed)
        DbgPrint(-1, "RegisterCameraClass", "%s not registered: no product-table entry names it\n", szClass);
    return iCount;
}

CameraFactory FindCameraClass(int iPosition)
{
    if (iPosition < 0 || iPosition >= EKR_PID_COUNT)
        return nullptr;
    return g_apFactories[iPosition].load();
}
