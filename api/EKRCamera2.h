/*
 * Public interface of the camera library: plain C functions, records and enums.
 * Every function returns an EKR_ERROR_CODE unless stated otherwise.
 */
#ifndef EKRCAMERA2_H
#define EKRCAMERA2_H

#if defined(EKR_BUILDING_LIBRARY)
#define EKR_API __attribute__((visibility("default")))
#else
#define EKR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Version text of the library, "1, 38, 0, 0". */
EKR_API const char* EKRGetSDKVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* EKRCAMERA2_H */
