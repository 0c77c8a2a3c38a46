// The library's version as the public interface reports it and the transport
// logs it when a camera object is made.
#ifndef EKR_VERSION_H
#define EKR_VERSION_H

inline constexpr const char kEKRVersion[] = "1, 38, 0, 0";

#endif // EKR_VERSION_H
