// Registry of camera classes, keyed by position in the product-ID table.
#include "CameraFactory.h"

#include <atomic>

#include "ProductIds.h"

namespace {
// Zero at load (constant initialisation), so registrations made by static
// initialisers of any translation unit find the table ready.
std::atomic<CameraFactory> g_apFactories[EKR_PRODUCT_ID_COUNT];
} // namespace

bool RegisterCameraClass(int iPosition, CameraFactory pFactory, CameraFactory* pPrevious)
{
    if (iPosition < 0 || iPosition >= EKR_PRODUCT_ID_COUNT)
        return false;
    CameraFactory pOld = g_apFactories[iPosition].exchange(pFactory);
    if (pPrevious)
        *pPrevious = pOld;
    return true;
}

CameraFactory FindCameraClass(int iPosition)
{
    if (iPosition < 0 || iPosition >= EKR_PRODUCT_ID_COUNT)
        return nullptr;
    return g_apFactories[iPosition].load();
}
