// Controller firmware files (see FirmwareFiles.h).
#include "FirmwareFiles.h"

#include "EKRLog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// The build (cmake/install.cmake) gives either EKR_FIRMWARE_DIR, a fixed
// directory, or the installation's layout: the library directory and the
// firmware directory relative to the prefix, and the firmware directory below
// the prefix it was configured with.
#if !defined(EKR_FIRMWARE_DIR) && !defined(EKR_INSTALL_LIBDIR)
#define EKR_INSTALL_LIBDIR "lib"
#define EKR_FIRMWARE_SUBDIR "share/ekrcamera2/firmware"
#define EKR_FIRMWARE_DEFAULT_DIR "/usr/local/share/ekrcamera2/firmware"
#endif

namespace {

#ifdef EKR_FIRMWARE_DIR
std::string InstalledFirmwareDirectory()
{
    return EKR_FIRMWARE_DIR;
}
#else
// share/ekrcamera2/firmware below the prefix this library is installed under,
// found from the library's own file (<prefix>/<libdir>/libEKRCamera2.so.1), so
// that an installation into another prefix than the configured one, or staged
// below DESTDIR, looks in its own data directory. The library directory is
// taken with its links resolved: the loader may name it by another path
// (/lib/<arch> for /usr/lib/<arch>). A library elsewhere (in the build tree,
// or linked into a program) looks below the configured prefix.
std::string InstalledFirmwareDirectory()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&InstalledFirmwareDirectory), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/') {
        std::string dir = info.dli_fname;
        dir.erase(dir.rfind('/'));
        char real[PATH_MAX];
        if (realpath(dir.empty() ? "/" : dir.c_str(), real) != nullptr)
            dir = real;
        const std::string libdir = std::string("/") + EKR_INSTALL_LIBDIR;
        if (dir.size() >= libdir.size() && dir.compare(dir.size() - libdir.size(), libdir.size(), libdir) == 0)
            return dir.substr(0, dir.size() - libdir.size()) + "/" + EKR_FIRMWARE_SUBDIR;
    }
    return EKR_FIRMWARE_DEFAULT_DIR;
}
#endif

} // namespace

std::string FirmwareDirectory()
{
    // secure_getenv: a set-user-ID program does not let its caller choose
    // what is written into a camera's controller.
    const char* env = secure_getenv(EKR_FIRMWARE_DIR_ENV);
    static const std::string installed = InstalledFirmwareDirectory();
    std::string dir = env != nullptr && env[0] == '/' ? env : installed;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

FirmwareFileResult ReadFirmwareFile(const char* name, long minBytes, long maxBytes, std::vector<unsigned char>* out,
                                    const char* logTag)
{
    out->clear();
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return FirmwareFileResult::Refused;
    const std::string path = FirmwareDirectory() + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        DbgPrint(-1, logTag, "no firmware file %s\n", path.c_str());
        return err == ENOENT || err == ENOTDIR ? FirmwareFileResult::Missing : FirmwareFileResult::Refused;
    }
    struct stat st;
    FirmwareFileResult result = FirmwareFileResult::Refused;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        DbgPrint(-1, logTag, "firmware file %s is not a regular file\n", path.c_str());
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        DbgPrint(-1, logTag, "firmware file %s is writable by group or others, not used\n", path.c_str());
    } else if (st.st_size < minBytes || st.st_size > maxBytes) {
        DbgPrint(-1, logTag, "firmware file %s has %lld bytes, expected %ld to %ld\n", path.c_str(),
                 static_cast<long long>(st.st_size), minBytes, maxBytes);
    } else {
        out->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out->size()) {
            const ssize_t n = read(fd, out->data() + got, out->size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // A file that changed size while it was read is not taken either.
        char extra;
        if (got == out->size() && read(fd, &extra, 1) == 0) {
            result = FirmwareFileResult::Ok;
        } else {
            DbgPrint(-1, logTag, "firmware file %s could not be read whole\n", path.c_str());
            out->clear();
        }
    }
    close(fd);
    if (result != FirmwareFileResult::Ok)
        out->clear();
    return result;
}
