// Platform functions of the camera core: the millisecond tick and opening the
// n-th attached USB device of one vendor and product ID.
#ifndef LINUXSTUBS_H
#define LINUXSTUBS_H

#include <libusb.h>

// Milliseconds of the monotonic clock, wrapping at 2^32. Take differences of two
// ticks in unsigned 32-bit arithmetic; they stay right across the wrap.
unsigned int GetTickCount();

// Opens the index-th device (1-based, in the context's list order) whose vendor
// and product ID both match. Returns null when there is no such device, when a
// descriptor cannot be read or when the open fails; index 0 never matches.
libusb_device_handle* libusb_open_device_with_vid_pid_index(libusb_context* ctx, unsigned short vid,
                                                            unsigned short pid, unsigned char index);

#endif // LINUXSTUBS_H
