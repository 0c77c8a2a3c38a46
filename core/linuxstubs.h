// Platform functions of the camera core: the millisecond tick and pause, the
// port path of a USB device, and opening an attached device of one vendor and
// product ID by its port path or as the n-th in list order.
#ifndef LINUXSTUBS_H
#define LINUXSTUBS_H

#include <libusb.h>
#include <stdio.h>
#include <sys/types.h>

// Milliseconds of the monotonic clock, wrapping at 2^32. Take differences of two
// ticks in unsigned 32-bit arithmetic; they stay right across the wrap.
unsigned int GetTickCount();

// Pauses the calling thread for ms milliseconds (the whole pause, also when
// a signal is handled meanwhile).
void PauseMs(unsigned int ms);

// Opens the index-th device (1-based, in the context's list order) whose vendor
// and product ID both match. Returns null when there is no such device, when a
// descriptor cannot be read or when the open fails; index 0 never matches.
libusb_device_handle* libusb_open_device_with_vid_pid_index(libusb_context* ctx, unsigned short vid,
                                                            unsigned short pid, unsigned char index);

// Bytes of a port path text, the terminating zero included.
constexpr int USB_PORT_PATH_LEN = 512;

// Writes the device's port path into szPath (len bytes, always terminated):
// "bus%d.port:" with its bus number, then "%d," for each port number from the
// root hub (at most 8). The path names a physical port: a device plugged back
// into the same port, or re-enumerated after a firmware upload, has it again.
void MakePortPath(libusb_device* dev, char* szPath, int len);

// Opens the device on the port path szPath, when its vendor and product ID both
// match. Null when no device of that ID is on the port (an empty path included)
// or the open fails. The list order of the context plays no part.
libusb_device_handle* libusb_open_device_with_vid_pid_port(libusb_context* ctx, unsigned short vid,
                                                           unsigned short pid, const char* szPath);

// Whether OpenRegularFile follows a symbolic link in the last component.
enum class FileLinks {
    Refuse, // the library's own files (settings, log, files it writes)
    Follow, // a file the caller names for the library to read (a dark frame)
};

// Opens a file the library reads or writes on a caller's behalf: never
// blocking (a FIFO without a writer, a device node), and only when it is a
// regular file; a symbolic link in the last component is refused unless links
// is FileLinks::Follow, and then the file it leads to must be regular too.
// flags are those of open(2): O_CREAT creates the file with mode, O_TRUNC
// empties it only once it is known to be regular. Returns the descriptor
// (close-on-exec, blocking again) or -1 with errno set; EINVAL when the path
// names anything but a regular file.
int OpenRegularFile(const char* path, int flags, mode_t mode = 0, FileLinks links = FileLinks::Refuse);

// OpenRegularFile as a stdio stream (fdopen mode, for example "rb").
FILE* OpenRegularStream(const char* path, int flags, const char* fdopenMode, mode_t mode = 0,
                        FileLinks links = FileLinks::Refuse);

#endif // LINUXSTUBS_H
