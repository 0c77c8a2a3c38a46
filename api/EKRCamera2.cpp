// Exported functions of the public interface.
#include "EKRCamera2.h"

extern "C" EKR_API const char* EKRGetSDKVersion(void)
{
    return "1, 38, 0, 0";
}
