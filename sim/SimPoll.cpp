/*
 * Readiness of the simulated device nodes.
 *
 * libusb waits for a usbfs device by polling its file descriptor for POLLOUT,
 * which the kernel raises only while a URB is ready to be reaped. A device
 * node that umockdev emulates is a socket, and a socket is always writable:
 * every poll of libusb's event loop returns at once, libusb reaps, gets
 * EAGAIN and polls again, for as long as a transfer waits for its data. Each
 * round is an ioctl through umockdev's handler thread, so a program waiting
 * on a simulated camera kept two threads busy.
 *
 * The bus counts the URBs that wait to be reaped (Bus::Impl::Complete, the
 * reap) and, in this process, replaces poll(): while nothing is ready, a
 * POLLOUT-only entry (libusb's device descriptors; every other descriptor is
 * polled for input) waits instead on an eventfd that is readable exactly
 * while some URB is ready, and reports POLLOUT when it is. Errors and hang-ups
 * of the descriptor still come through. While some URB is ready, and while an
 * unplugged camera's node still answers (libusb learns of the unplug by
 * reaping it), poll behaves as before. Without an in-process bus nothing
 * changes.
 *
 * libusb reaps after every wake until a reap answers EAGAIN, and that last
 * reap is a round trip through umockdev's thread like any other. While no
 * URB is ready on any bus, replaced ioctl() answers a non-blocking reap with
 * EAGAIN itself, as the bus would (Bus::Impl's reap finds nothing to hand
 * out); a URB completing meanwhile makes the next poll return at once. Every
 * other usbfs ioctl on a simulated node goes straight to its bus
 * (DirectIoctl, SimBus.cpp); replaced close() forgets the descriptor.
 */
#include "SimInternal.h"

#include <dlfcn.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

namespace {

struct Readiness {
    std::mutex mtx;
    int iEventFd = -1;    // readable while lReady > 0 or iRetired > 0
    long lReady = 0;      // URBs waiting to be reaped, on every bus
    int iRetired = 0;     // unplugged devices whose node still answers
    std::atomic<int> iInProcessBuses{0};
    std::atomic<bool> bReady{false};

    // Called with mtx held after a count changed: the eventfd follows.
    void Update()
    {
        const bool ready = lReady > 0 || iRetired > 0;
        if (ready == bReady.load(std::memory_order_relaxed))
            return;
        bReady.store(ready, std::memory_order_release);
        if (iEventFd < 0)
            return;
        uint64_t v = 1;
        if (ready) {
            [[maybe_unused]] ssize_t n = write(iEventFd, &v, sizeof v);
        } else {
            [[maybe_unused]] ssize_t n = read(iEventFd, &v, sizeof v);
        }
    }
};

Readiness& State()
{
    static Readiness* p = new Readiness; // never destroyed: poll may run in any thread until the end
    return *p;
}

using PollFn = int (*)(struct pollfd*, nfds_t, int);

PollFn RealPoll()
{
    static PollFn fn = reinterpret_cast<PollFn>(dlsym(RTLD_NEXT, "poll"));
    return fn;
}

using IoctlFn = int (*)(int, unsigned long, ...);

IoctlFn RealIoctl()
{
    static IoctlFn fn = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return fn;
}

int ClaimThroughUmockdev(int fd, unsigned long request, void* arg) { return RealIoctl()(fd, request, arg); }

using CloseFn = int (*)(int);

CloseFn RealClose()
{
    static CloseFn fn = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"));
    return fn;
}

bool InProcessBuses() { return State().iInProcessBuses.load(std::memory_order_acquire) > 0; }

// Whether no URB can be reaped from any simulated device of this process.
bool NothingToReap()
{
    Readiness& s = State();
    return s.iInProcessBuses.load(std::memory_order_acquire) > 0 && !s.bReady.load(std::memory_order_acquire);
}

} // namespace

void NoteInProcessBus(int iDelta)
{
    Readiness& s = State();
    std::lock_guard<std::mutex> lk(s.mtx);
    if (s.iEventFd < 0)
        s.iEventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    s.iInProcessBuses += iDelta;
}

void NoteUrbsReady(long lDelta)
{
    Readiness& s = State();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.lReady += lDelta;
    s.Update();
}

void NoteRetiredNode(int iDelta)
{
    Readiness& s = State();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.iRetired += iDelta;
    s.Update();
}

namespace {

int WaitForReadiness(struct pollfd* fds, nfds_t n, int timeout, PollFn real)
{
    Readiness& s = State();
    if (s.iInProcessBuses.load(std::memory_order_acquire) <= 0 || s.iEventFd < 0 ||
        s.bReady.load(std::memory_order_acquire))
        return real(fds, n, timeout);
    bool any = false;
    for (nfds_t i = 0; i < n && !any; i++)
        any = fds[i].fd >= 0 && fds[i].events == POLLOUT;
    if (!any)
        return real(fds, n, timeout);

    std::vector<struct pollfd> v(fds, fds + n);
    for (struct pollfd& p : v)
        if (p.events == POLLOUT)
            p.events = 0; // errors and hang-ups only
    v.push_back({s.iEventFd, POLLIN, 0});
    const int rc = real(v.data(), static_cast<nfds_t>(v.size()), timeout);
    if (rc < 0)
        return rc;
    const bool ready = (v[n].revents & POLLIN) != 0;
    int count = 0;
    for (nfds_t i = 0; i < n; i++) {
        fds[i].revents = v[i].revents;
        if (ready && fds[i].events == POLLOUT && fds[i].fd >= 0)
            fds[i].revents |= POLLOUT;
        count += fds[i].revents != 0;
    }
    return count;
}

} // namespace

} // namespace sim

extern "C" int poll(struct pollfd* fds, nfds_t n, int timeout)
{
    sim::PollFn real = sim::RealPoll();
    return sim::WaitForReadiness(fds, n, timeout, real);
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (request == USBDEVFS_REAPURBNDELAY && sim::NothingToReap()) {
        errno = EAGAIN;
        return -1;
    }
    int result = 0;
    if (_IOC_TYPE(request) == 'U' && sim::InProcessBuses() &&
        sim::DirectIoctl(fd, request, arg, &result, sim::ClaimThroughUmockdev))
        return result;
    return sim::RealIoctl()(fd, request, arg);
}

// A descriptor is forgotten before and after it closes: a node's descriptor
// number may be taken by another node at once.
extern "C" int close(int fd)
{
    sim::ForgetFd(fd);
    const int rc = sim::RealClose()(fd);
    const int saved = errno;
    sim::ForgetFd(fd);
    errno = saved;
    return rc;
}
