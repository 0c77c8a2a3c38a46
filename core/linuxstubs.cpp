// Platform functions of the camera core.
#include "linuxstubs.h"

#include <stdio.h>
#include <string.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Seconds are widened to 64 bits before the multiplication, and the narrowing cast then drops the
// high bits: at 4294968 s of clock time the 4294968000 ms come out as 704.
unsigned int GetTickCount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Unsigned arithmetic: the result wraps at 2^32 like the tick it stands for.
    return static_cast<unsigned int>(static_cast<unsigned long long>(ts.tv_sec) * 1000ULL +
                                     static_cast<unsigned long long>(ts.tv_nsec) / 1000000ULL);
}

void PauseMs(unsigned int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

libusb_device_handle* libusb_open_device_with_vid_pid_index(libusb_context* ctx, unsigned short vid,
                                                            unsigned short pid, unsigned char index)
{
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(ctx, &list);
    if (count < 0)
        return nullptr;

    libusb_device_handle* handle = nullptr;
    int seen = 0;
    for (ssize_t i = 0; i < count; i++) {
        libusb_device_descriptor desc;
        // An unreadable descriptor ends the search, because skipping the entry could shift the
        // count and open a different device than the index means.
        if (libusb_get_device_descriptor(list[i], &desc) < 0)
            break;
        if (desc.idVendor != vid || desc.idProduct != pid)
            continue;
        if (++seen == index) {
            if (libusb_open(list[i], &handle) < 0)
                handle = nullptr;
            break;
        }
    }
    // Dropping the list's references is fine after a successful open, since the open handle holds
    // its own reference to the device.
    libusb_free_device_list(list, 1);
    return handle;
}

void MakePortPath(libusb_device* dev, char* szPath, int len)
{
    if (len <= 0)
        return;
    int used = snprintf(szPath, static_cast<size_t>(len), "bus%d.port:", libusb_get_bus_number(dev));
    uint8_t ports[8];
    int count = libusb_get_port_numbers(dev, ports, 8);
    // snprintf returns the length it wanted, so after a truncation used reaches len and the loop
    // stops before len - used can go negative. A negative count (an error from libusb) skips the
    // loop and leaves just the bus part. Ports 2 and 4 on bus 1 give "bus1.port:2,4,".
    for (int i = 0; i < count && used >= 0 && used < len; i++)
        used += snprintf(szPath + used, static_cast<size_t>(len - used), "%d,", ports[i]);
}

libusb_device_handle* libusb_open_device_with_vid_pid_port(libusb_context* ctx, unsigned short vid,
                                                           unsigned short pid, const char* szPath)
{
    if (szPath == nullptr || szPath[0] == '\0')
        return nullptr;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(ctx, &list);
    if (count < 0)
        return nullptr;

    libusb_device_handle* handle = nullptr;
    for (ssize_t i = 0; i < count; i++) {
        libusb_device_descriptor desc;
        if (libusb_get_device_descriptor(list[i], &desc) < 0 || desc.idVendor != vid || desc.idProduct != pid)
            continue;
        char path[USB_PORT_PATH_LEN];
        MakePortPath(list[i], path, USB_PORT_PATH_LEN);
        // The text is compared whole, so szPath has to come from MakePortPath or have exactly its
        // form, trailing comma included.
        if (strcmp(path, szPath) != 0)
            continue;
        if (libusb_open(list[i], &handle) < 0)
            handle = nullptr;
        break;
    }
    libusb_free_device_list(list, 1);
    return handle;
}

int OpenRegularFile(const char* path, int flags, mode_t mode, FileLinks links)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const bool truncate = (flags & O_TRUNC) != 0;
    const int noFollow = links == FileLinks::Follow ? 0 : O_NOFOLLOW;
    // O_TRUNC is held back until fstat has shown what was opened, and O_NONBLOCK keeps open from
    // waiting on a FIFO.
    const int fd = open(path, (flags & ~O_TRUNC) | noFollow | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Both steps work on the checked descriptor, not on the path. ftruncate needs it open for
    // writing, so O_TRUNC belongs with O_WRONLY or O_RDWR.
    if ((truncate && ftruncate(fd, 0) != 0) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        // close may change errno, so the cause of the failure is kept across it.
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

FILE* OpenRegularStream(const char* path, int flags, const char* fdopenMode, mode_t mode, FileLinks links)
{
    const int fd = OpenRegularFile(path, flags, mode, links);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes both. The mode must agree with
    // the access in flags; a "w" here does not truncate.
    FILE* f = fdopen(fd, fdopenMode);
    if (f == nullptr) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}
