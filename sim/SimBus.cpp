/*
 * The bus of simulated cameras and its umockdev adapter.
 *
 * Each bus is a root hub in a umockdev test bed; hubs are created on the way to
 * a camera's port. A camera is a usb_device record (descriptors, bus and device
 * number, speed) whose device node is served by an ioctl handler: the usbfs
 * requests that libusb makes (capabilities, configuration, interface claims,
 * reset, clear-halt, submit, reap and discard of URBs).
 *
 * URBs: a control URB is answered at once by the camera core (or kept, when a
 * fault says the camera does not answer, until libusb discards it; one the
 * camera holds is kept until the camera lets it go, and its discard is
 * refused). A reset the camera holds leaves its ioctl call waiting until the
 * camera lets it go (umockdev completes it then). Bulk IN
 * URBs queue per camera in submission order; the core fills the head of the
 * queue when data is due, either right in the submit handler or later on the
 * bus's service thread, which sleeps until the next due time or a change.
 * Completed URBs wait in a queue from which any may be reaped, so a bulk URB
 * that waits for a frame never holds up a control request behind it.
 *
 * In-process mode writes frame data straight into the client's transfer
 * buffer and reads and writes the URBs and ioctl arguments in place (their
 * addresses are valid in this process); otherwise everything goes through
 * umockdev's copies. In-process, a usbfs ioctl need not go through umockdev's
 * handler thread at all: its first on a file descriptor claims the descriptor
 * for its device (a request of the simulator's own, through umockdev), and
 * from then on replaced ioctl() (SimPoll.cpp) hands the calls on that
 * descriptor straight to the bus, in the calling thread, under the bus lock
 * (DirectIoctl), until replaced close() forgets the descriptor. The answers
 * are the same; a round trip to umockdev's thread costs two socket messages,
 * two thread switches and the signal-mask changes around them, on each of the
 * thousands of URBs a frame stream takes. Unplugging completes every URB of the camera
 * with -ESHUTDOWN (libusb: no device) and answers later requests with ENODEV.
 */
#include "SimInternal.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace sim {

struct Urb {
    UMockdevIoctlData* pUrb = nullptr; // the resolved URB structure (a reference)
    UMockdevIoctlData* pBuf = nullptr; // the resolved buffer (out-of-process mode)
    uint8_t* pData = nullptr;          // where the data go
    size_t szLen = 0;
    gulong ulClientAddr = 0;
    int iStatus = 0;
    size_t szActual = 0;
    uint8_t ucEndpoint = 0;
};

// One ioctl call on a device node, to be answered: one that umockdev's
// handler thread passes on (pClient), or one made in this process straight to
// the bus (a direct call: the caller waits for bAnswered under the bus lock).
struct IoctlCall {
    UMockdevIoctlClient* pClient = nullptr;
    UMockdevIoctlData* pArg = nullptr; // umockdev's argument
    void* pAddr = nullptr;             // in-process: where the argument is
    unsigned long ulReq = 0;
    bool bAnswered = false;
    long lResult = 0;
    int iErrno = 0;
};

// A USB port reset the camera holds: umockdev's call (a reference of its own)
// or a direct call whose caller waits.
struct HeldReset {
    UMockdevIoctlClient* pClient = nullptr;
    IoctlCall* pDirect = nullptr;
};

struct Device {
    Bus::Impl* pImpl = nullptr;
    Camera* pCam = nullptr;
    UMockdevIoctlBase* pHandler = nullptr;
    std::string strNode;
    std::deque<Urb*> dqBulk;   // bulk IN URBs waiting for data, in submission order
    std::vector<Urb*> vStuck;  // control URBs the camera does not answer
    // Control URBs the camera answers later (slow requests): due time, length.
    std::vector<std::pair<Urb*, std::pair<TimePoint, size_t>>> vLater;
    // Control URBs the camera holds (Camera::HoldRequests), with the length
    // of their answer, and USB port resets it holds (their ioctl calls,
    // answered when let go).
    std::vector<std::pair<Urb*, size_t>> vHeld;
    std::vector<HeldReset> vHeldResets;
    std::deque<Urb*> dqDone;   // completed URBs, to be reaped
    TimePoint tRetry = TimePoint::max();
};

struct Bus::Impl {
    Bus* pBus = nullptr;
    Options opts;
    std::recursive_mutex mtx;
    UMockdevTestbed* pBed = nullptr;
    std::vector<std::unique_ptr<Camera>> vCams;
    std::map<Camera*, std::unique_ptr<Device>> mDevices;
    std::vector<std::unique_ptr<Device>> vRetired; // devices of unplugged cameras, kept for open handles
    std::set<std::string> sHubs;                   // sysfs names of hubs present ("usb1", "1-2", ...)
    std::vector<Camera*> vPresented;               // Bus::Present: listed first, in this order
    std::map<int, int> mNextAddress;               // per bus
    std::set<std::pair<int, int>> sUsedAddress;
    std::thread thrService;
    std::condition_variable_any cv; // the service thread's wake-up; direct calls' answers
    bool bKick = false;
    bool bStop = false;

    TimePoint tLastEvent{};
    // Device events reach libusb's hot-plug thread through a socket with a
    // short queue, and umockdev gives up when it is full: keep a little time
    // between events so that the listener drains them.
    void PaceEvents()
    {
        TimePoint next = tLastEvent + std::chrono::milliseconds(2);
        TimePoint now = Clock::now();
        if (now < next)
            std::this_thread::sleep_for(next - now);
        tLastEvent = Clock::now();
    }
    bool AddRecord(const std::string& path, int bus, int addr, const std::string& speed,
                   const std::vector<uint8_t>& desc, bool hub);
    bool EnsureHubs(int bus, const std::vector<uint8_t>& ports, const std::string& speed);
    std::string DevPathOf(const Camera& cam) const;
    bool AddCameraRecord(Camera& cam);
    int AllocAddress(int bus);
    bool Attach(Camera& cam);
    void Service(Device& dev, TimePoint now);
    void Complete(Device& dev, Urb* u, int status, size_t actual);
    void AnswerHeldReset(HeldReset& held, long res, int err);
    void Run();
};

namespace {

std::string Hex(const std::vector<uint8_t>& v)
{
    std::string s;
    char b[3];
    for (uint8_t c : v) {
        std::snprintf(b, sizeof b, "%02X", c);
        s += b;
    }
    return s;
}

std::vector<uint8_t> HubDescriptors(bool superSpeed)
{
    uint16_t bcd = superSpeed ? 0x0300 : 0x0200;
    std::vector<uint8_t> d = {18, 1, uint8_t(bcd), uint8_t(bcd >> 8), 9, 0, uint8_t(superSpeed ? 3 : 1),
                              uint8_t(superSpeed ? 9 : 64), 0x6B, 0x1D, uint8_t(superSpeed ? 3 : 2), 0, 0x00, 0x01, 0, 0, 0, 1};
    uint16_t total = 25 + (superSpeed ? 6 : 0);
    const uint8_t cfg[] = {9, 2, uint8_t(total), 0, 1, 1, 0, 0xE0, 0, 9, 4, 0, 0, 1, 9, 0, 0, 0, 7, 5, 0x81, 3, 4, 0, 12};
    d.insert(d.end(), cfg, cfg + sizeof cfg);
    if (superSpeed) {
        const uint8_t comp[] = {6, 0x30, 0, 0, 2, 0};
        d.insert(d.end(), comp, comp + sizeof comp);
    }
    return d;
}

std::string SysName(int bus, const std::vector<uint8_t>& ports, size_t depth)
{
    if (depth == 0)
        return "usb" + std::to_string(bus);
    std::string s = std::to_string(bus) + "-";
    for (size_t i = 0; i < depth; i++)
        s += (i ? "." : "") + std::to_string(ports[i]);
    return s;
}

std::string SysPath(int bus, const std::vector<uint8_t>& ports, size_t depth)
{
    std::string s = "/devices/usb" + std::to_string(bus);
    for (size_t d = 1; d <= depth; d++)
        s += "/" + SysName(bus, ports, d);
    return s;
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user);

// The file descriptors claimed for direct calls, by number, with their
// devices (kNotOurs: not a node of an in-process bus, asked once; null: not
// asked). Atomics only and no lock: replaced close() runs everywhere, the
// sanitizers' own reports included. Descriptors from kMaxDirectFd on are
// never claimed (their calls go through umockdev).
constexpr int kMaxDirectFd = 4096;
Device* const kNotOurs = reinterpret_cast<Device*>(uintptr_t{1});

struct DirectFds {
    std::atomic<Device*> apDev[kMaxDirectFd] = {};
    // Direct calls under way: a bus that ends forgets its descriptors and
    // then waits for them (one bus at a time per process).
    std::atomic<int> iCalls{0};
};

DirectFds& Fds()
{
    static DirectFds* p = new DirectFds; // never destroyed: close() may run in any thread until the end
    return *p;
}

// Forgets the descriptors of a bus's devices and waits for the direct calls
// under way (at its end, once no call can claim a descriptor).
void ForgetBus(Bus::Impl* pImpl)
{
    DirectFds& f = Fds();
    for (std::atomic<Device*>& a : f.apDev) {
        Device* d = a.load();
        if (d && d != kNotOurs && d->pImpl == pImpl)
            a.compare_exchange_strong(d, nullptr);
    }
    while (f.iCalls.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// ---- bus ------------------------------------------------------------------------------

Bus::Bus() : Bus(Options()) {}

Bus::Bus(const Options& options) : pImpl(new Impl)
{
    pImpl->pBus = this;
    pImpl->opts = options;
    if (!Available())
        std::fprintf(stderr, "sim: not running under umockdev-wrapper; simulated cameras are not visible\n");
    pImpl->pBed = umockdev_testbed_new();
    if (options.bInProcess)
        NoteInProcessBus(1);
    pImpl->thrService = std::thread([this] { pImpl->Run(); });
}

Bus::~Bus()
{
    // Extensions stop using their cameras first; one may be plugging its
    // camera right now, which needs the bus lock.
    for (Camera* cam : Cameras())
        for (const auto& ext : cam->profile.vExtensions)
            ext->Detach();
    {
        std::lock_guard<std::recursive_mutex> lk(pImpl->mtx);
        for (auto& c : pImpl->vCams)
            if (c->bPlugged)
                BusUnplug(*this, *c);
        pImpl->bStop = true; // no descriptor is claimed from now on
        pImpl->cv.notify_all();
    }
    ForgetBus(pImpl.get());
    pImpl->thrService.join();
    std::lock_guard<std::recursive_mutex> lk(pImpl->mtx);
    auto drop = [&](Device& d, bool retired) {
        if (d.pHandler) {
            umockdev_testbed_detach_ioctl(pImpl->pBed, d.strNode.c_str(), nullptr);
            g_object_unref(d.pHandler);
            d.pHandler = nullptr;
            if (retired)
                NoteRetiredNode(-1);
        }
        NoteUrbsReady(-static_cast<long>(d.dqDone.size()));
        for (Urb* u : d.dqDone) {
            if (u->pBuf)
                g_object_unref(u->pBuf);
            if (u->pUrb)
                g_object_unref(u->pUrb);
            delete u;
        }
        d.dqDone.clear();
    };
    for (auto& kv : pImpl->mDevices)
        drop(*kv.second, false);
    for (auto& d : pImpl->vRetired)
        drop(*d, true);
    g_object_unref(pImpl->pBed);
    pImpl->pBed = nullptr;
    if (pImpl->opts.bInProcess)
        NoteInProcessBus(-1);
}

bool Bus::Available()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

std::string Bus::SysRoot() const
{
    gchar* s = umockdev_testbed_get_sys_dir(pImpl->pBed);
    std::string r = s ? s : "";
    g_free(s);
    return r;
}

std::vector<Camera*> Bus::Cameras() const
{
    std::lock_guard<std::recursive_mutex> lk(pImpl->mtx);
    std::vector<Camera*> v;
    for (auto& c : pImpl->vCams)
        v.push_back(c.get());
    return v;
}

bool ChoosePortPath(const std::vector<PortPath>& vTaken, const std::vector<PortPath>& vHubs, PortPath* pPlace)
{
    const int busNumber = pPlace->iBus;
    std::vector<uint8_t>& ports = pPlace->vPorts;
    if (busNumber < 1 || busNumber > 255 || ports.size() > 7) {
        std::fprintf(stderr, "sim: bad bus %d or port path of %zu ports\n", busNumber, ports.size());
        return false;
    }
    auto usesRoot = [busNumber](const std::vector<PortPath>& v, uint8_t p) {
        return std::any_of(v.begin(), v.end(), [&](const PortPath& t) {
            return t.iBus == busNumber && !t.vPorts.empty() && t.vPorts[0] == p;
        });
    };
    for (uint8_t p = 1; p < 128 && ports.empty(); p++)
        if (!usesRoot(vTaken, p) && !usesRoot(vHubs, p))
            ports.push_back(p);
    for (const PortPath& t : vTaken) {
        if (t.iBus != busNumber)
            continue;
        size_t n = std::min(t.vPorts.size(), ports.size());
        if (std::equal(ports.begin(), ports.begin() + n, t.vPorts.begin())) {
            std::string path = "bus" + std::to_string(t.iBus) + ".port:";
            for (uint8_t p : t.vPorts)
                path += std::to_string(p) + ",";
            std::fprintf(stderr, "sim: port path %s is taken\n", path.c_str());
            return false;
        }
    }
    if (ports.empty()) {
        std::fprintf(stderr, "sim: bus %d has no free root port\n", busNumber);
        return false;
    }
    if (std::count(ports.begin(), ports.end(), 0) > 0) {
        std::fprintf(stderr, "sim: port numbers start at 1\n");
        return false;
    }
    return true;
}

Camera* Bus::Plug(const CameraProfile& profile, std::vector<uint8_t> ports, int busNumber)
{
    Camera* cam = PlugLocked(profile, std::move(ports), busNumber);
    if (cam)
        for (const auto& ext : profile.vExtensions)
            ext->Attach(cam);
    return cam;
}

Camera* Bus::PlugLocked(const CameraProfile& profile, std::vector<uint8_t> ports, int busNumber)
{
    std::lock_guard<std::recursive_mutex> lk(pImpl->mtx);
    std::vector<PortPath> vTaken, vHubs;
    for (auto& c : pImpl->vCams)
        vTaken.push_back({c->iBus, c->vPorts});
    for (const std::string& hub : pImpl->sHubs) {
        // "B-P" and "B-P.Q...": a hub behind root port P of bus B.
        int iBus = 0, iPort = 0;
        if (std::sscanf(hub.c_str(), "%d-%d", &iBus, &iPort) == 2)
            vHubs.push_back({iBus, {static_cast<uint8_t>(iPort)}});
    }
    PortPath place{busNumber, std::move(ports)};
    if (!ChoosePortPath(vTaken, vHubs, &place))
        return nullptr;
    std::unique_ptr<Camera> cam(new Camera(*this, profile, busNumber, place.vPorts));
    Camera* p = cam.get();
    pImpl->vCams.push_back(std::move(cam));
    if (!BusReplug(*this, *p)) {
        pImpl->vCams.pop_back();
        return nullptr;
    }
    return p;
}

void Bus::Present(const std::vector<Camera*>& vOrder)
{
    std::lock_guard<std::recursive_mutex> lk(pImpl->mtx);
    pImpl->vPresented = vOrder;
    // Records whose place changes move; the device node and its handler stay.
    for (auto& c : pImpl->vCams) {
        if (!c->bPlugged || pImpl->DevPathOf(*c) == c->strDevPath)
            continue;
        umockdev_testbed_remove_device(pImpl->pBed, ("/sys" + c->strDevPath).c_str());
        pImpl->AddCameraRecord(*c);
    }
}

// ---- records ----------------------------------------------------------------------------

// Where a camera's record sits in sysfs. libusb takes a device's bus, port
// numbers and parent from the name of its directory alone ("2-1.3": bus 2,
// port 3 of the hub "2-1"), so the directory above it only decides when a
// scan finds it: below its hub by default, or, for a presented camera, below
// a directory that sorts after the buses, in the reverse order of Bus::Present.
std::string Bus::Impl::DevPathOf(const Camera& cam) const
{
    std::string path = SysPath(cam.iBus, cam.vPorts, cam.vPorts.size());
    auto it = std::find(vPresented.begin(), vPresented.end(), &cam);
    if (it == vPresented.end())
        return path;
    // Found first = listed last: the last camera of the order gets the first key.
    size_t key = static_cast<size_t>(vPresented.end() - it) - 1;
    char dir[32];
    std::snprintf(dir, sizeof dir, "/devices/zz-listed-%03zu", key);
    return dir + path.substr(path.rfind('/'));
}

// Adds the camera's record at its place with its current device number (an
// "add" event; contexts that already know the device number ignore it).
bool Bus::Impl::AddCameraRecord(Camera& cam)
{
    bool superSpeed = cam.profile.eController == Controller::FX3 && cam.profile.bUsb3Host;
    std::string path = DevPathOf(cam);
    if (!AddRecord(path, cam.iBus, cam.iAddress, superSpeed ? "5000" : "480", cam.Descriptors(), false))
        return false;
    cam.strDevPath = path;
    return true;
}

int Bus::Impl::AllocAddress(int bus)
{
    int& next = mNextAddress[bus];
    for (int tries = 0; tries < 127; tries++) {
        if (next < 2 || next > 127)
            next = 2;
        int a = next++;
        if (!sUsedAddress.count({bus, a})) {
            sUsedAddress.insert({bus, a});
            return a;
        }
    }
    return -1;
}

bool Bus::Impl::AddRecord(const std::string& path, int bus, int addr, const std::string& speed,
                          const std::vector<uint8_t>& desc, bool hub)
{
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", bus, addr);
    std::string rec = "P: " + path + "\nN: " + node + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, "E: BUSNUM=%03d\nE: DEVNUM=%03d\n", bus, addr);
    rec += buf;
    rec += std::string("E: DEVNAME=") + node + "\n";
    if (hub)
        rec += "E: DRIVER=hub\n";
    rec += "A: busnum=" + std::to_string(bus) + "\\n\nA: devnum=" + std::to_string(addr) + "\\n\nA: speed=" + speed +
           "\\n\nA: bConfigurationValue=1\\n\nH: descriptors=" + Hex(desc) + "\n";
    PaceEvents();
    GError* err = nullptr;
    if (!umockdev_testbed_add_from_string(pBed, rec.c_str(), &err)) {
        std::fprintf(stderr, "sim: cannot add %s: %s\n", path.c_str(), err ? err->message : "?");
        if (err)
            g_error_free(err);
        return false;
    }
    return true;
}

bool Bus::Impl::EnsureHubs(int bus, const std::vector<uint8_t>& ports, const std::string& speed)
{
    // The root hub, then a hub on every port of the path but the last.
    for (size_t depth = 0; depth < ports.size(); depth++) {
        std::string name = SysName(bus, ports, depth);
        if (sHubs.count(name))
            continue;
        int addr = depth == 0 ? 1 : AllocAddress(bus);
        if (depth == 0)
            sUsedAddress.insert({bus, 1});
        if (addr < 0 || !AddRecord(SysPath(bus, ports, depth), bus, addr, speed, HubDescriptors(speed == "5000"), true))
            return false;
        sHubs.insert(name); // adding a device also announces it (an "add" event)
    }
    return true;
}

bool Bus::Impl::Attach(Camera& cam)
{
    auto dev = std::unique_ptr<Device>(new Device);
    dev->pImpl = this;
    dev->pCam = &cam;
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", cam.iBus, cam.iAddress);
    dev->strNode = node;
    // A retired device on the same node (an old plug of some camera) gives way.
    for (auto it = vRetired.begin(); it != vRetired.end(); ++it) {
        if ((*it)->strNode == dev->strNode && (*it)->pHandler) {
            umockdev_testbed_detach_ioctl(pBed, (*it)->strNode.c_str(), nullptr);
            g_object_unref((*it)->pHandler);
            (*it)->pHandler = nullptr;
            NoteRetiredNode(-1);
        }
    }
    dev->pHandler = umockdev_ioctl_base_new();
    g_signal_connect(dev->pHandler, "handle-ioctl", G_CALLBACK(OnIoctl), dev.get());
    GError* err = nullptr;
    if (!umockdev_testbed_attach_ioctl(pBed, node, dev->pHandler, &err)) {
        std::fprintf(stderr, "sim: cannot serve %s: %s\n", node, err ? err->message : "?");
        if (err)
            g_error_free(err);
        g_object_unref(dev->pHandler);
        return false;
    }
    mDevices[&cam] = std::move(dev);
    return true;
}

bool BusReplug(Bus& bus, Camera& cam)
{
    Bus::Impl& im = *bus.pImpl;
    bool superSpeed = cam.profile.eController == Controller::FX3 && cam.profile.bUsb3Host;
    std::string speed = superSpeed ? "5000" : "480";
    if (!im.EnsureHubs(cam.iBus, cam.vPorts, speed))
        return false;
    int addr = im.AllocAddress(cam.iBus);
    if (addr < 0) {
        std::fprintf(stderr, "sim: bus %d has no free device number\n", cam.iBus);
        return false;
    }
    cam.iAddress = addr;
    if (!im.AddCameraRecord(cam))
        return false;
    if (!im.Attach(cam)) {
        umockdev_testbed_remove_device(im.pBed, ("/sys" + cam.strDevPath).c_str());
        return false;
    }
    cam.bPlugged = true;
    // Plugged in again, the camera has been without power: its cooler DAC is
    // back at its power-on value (no current).
    cam.ucDac = 255;
    cam.bHalted = false;
    cam.bStreamStarted = false;
    cam.bGateWasOpen = false;
    cam.AbandonFrame();
    return true;
}

void BusUnplug(Bus& bus, Camera& cam)
{
    Bus::Impl& im = *bus.pImpl;
    if (!cam.bPlugged)
        return;
    cam.bPlugged = false;
    cam.AbandonFrame();
    auto it = im.mDevices.find(&cam);
    if (it != im.mDevices.end()) {
        Device& dev = *it->second;
        while (!dev.dqBulk.empty()) {
            Urb* u = dev.dqBulk.front();
            dev.dqBulk.pop_front();
            im.Complete(dev, u, -ESHUTDOWN, 0);
        }
        for (Urb* u : dev.vStuck)
            im.Complete(dev, u, -ESHUTDOWN, 0);
        dev.vStuck.clear();
        for (auto& later : dev.vLater)
            im.Complete(dev, later.first, -ESHUTDOWN, 0);
        dev.vLater.clear();
        for (auto& held : dev.vHeld)
            im.Complete(dev, held.first, -ESHUTDOWN, 0);
        dev.vHeld.clear();
        for (HeldReset& held : dev.vHeldResets)
            im.AnswerHeldReset(held, -1, ENODEV);
        dev.vHeldResets.clear();
        const TimePoint now = Clock::now();
        for (HeldRecord& r : cam.vHeldLog)
            if (r.tLetGo == TimePoint{})
                r.tLetGo = now;
        if (it->second->pHandler)
            NoteRetiredNode(1);
        im.vRetired.push_back(std::move(it->second));
        im.mDevices.erase(it);
    }
    std::string sys = cam.SysfsPath();
    im.PaceEvents();
    umockdev_testbed_uevent(im.pBed, sys.c_str(), "remove"); // removing sends no event of its own
    umockdev_testbed_remove_device(im.pBed, sys.c_str());
    im.sUsedAddress.erase({cam.iBus, cam.iAddress});
    im.cv.notify_all();
}

void BusLetGo(Bus& bus, Camera& cam)
{
    Bus::Impl& im = *bus.pImpl;
    std::lock_guard<std::recursive_mutex> lk(im.mtx);
    auto it = im.mDevices.find(&cam);
    if (it == im.mDevices.end())
        return;
    Device& dev = *it->second;
    for (auto& held : dev.vHeld)
        im.Complete(dev, held.first, 0, held.second);
    dev.vHeld.clear();
    for (HeldReset& held : dev.vHeldResets) {
        cam.OnReset();
        im.AnswerHeldReset(held, 0, 0);
    }
    dev.vHeldResets.clear();
}

std::recursive_mutex& BusMutex(Bus& bus) { return bus.pImpl->mtx; }

void BusKick(Bus& bus)
{
    bus.pImpl->bKick = true;
    bus.pImpl->cv.notify_all();
}

// ---- URB service --------------------------------------------------------------------------

void Bus::Impl::Complete(Device& dev, Urb* u, int status, size_t actual)
{
    u->iStatus = status;
    u->szActual = actual;
    dev.dqDone.push_back(u);
    NoteUrbsReady(1);
}

void Bus::Impl::AnswerHeldReset(HeldReset& held, long res, int err)
{
    if (held.pClient) {
        umockdev_ioctl_client_complete(held.pClient, res, err);
        g_object_unref(held.pClient);
        return;
    }
    held.pDirect->lResult = res;
    held.pDirect->iErrno = err;
    held.pDirect->bAnswered = true;
    cv.notify_all();
}

void Bus::Impl::Service(Device& dev, TimePoint now)
{
    dev.tRetry = TimePoint::max();
    while (!dev.dqBulk.empty()) {
        Urb* u = dev.dqBulk.front();
        BulkResult r = dev.pCam->ServiceBulkIn(u->ucEndpoint, u->pData, u->szLen, now);
        if (r.eStatus == BulkResult::Pending) {
            dev.tRetry = r.tRetry;
            return;
        }
        if (r.eStatus == BulkResult::NoDevice && mDevices.find(dev.pCam) == mDevices.end())
            return; // the camera unplugged itself; its URBs are complete already
        dev.dqBulk.pop_front();
        int status = r.eStatus == BulkResult::Complete ? 0 : r.eStatus == BulkResult::Stall ? -EPIPE : -ESHUTDOWN;
        Complete(dev, u, status, r.szLength);
    }
}

void Bus::Impl::Run()
{
    std::unique_lock<std::recursive_mutex> lk(mtx);
    while (!bStop) {
        bKick = false;
        TimePoint now = Clock::now();
        TimePoint next = TimePoint::max();
        std::vector<Device*> devs;
        for (auto& kv : mDevices)
            devs.push_back(kv.second.get());
        for (Device* d : devs) {
            if (mDevices.find(d->pCam) == mDevices.end() || mDevices[d->pCam].get() != d)
                continue; // unplugged while serving another camera
            if (!d->dqBulk.empty() && (d->tRetry <= now || d->tRetry == TimePoint::max()))
                Service(*d, now);
            if (!d->dqBulk.empty())
                next = std::min(next, d->tRetry);
            for (size_t i = 0; i < d->vLater.size();) {
                if (d->vLater[i].second.first <= now) {
                    Complete(*d, d->vLater[i].first, 0, d->vLater[i].second.second);
                    d->vLater.erase(d->vLater.begin() + static_cast<long>(i));
                } else {
                    next = std::min(next, d->vLater[i++].second.first);
                }
            }
        }
        if (bKick || bStop)
            continue;
        // Without a due time, still look again now and then (a profile hook
        // may depend on state that changes without a request).
        TimePoint limit = Clock::now() + std::chrono::milliseconds(50);
        cv.wait_until(lk, std::min(next, limit), [this] { return bKick || bStop; });
    }
}

namespace {

void Answer(IoctlCall& call, long res, int err)
{
    if (call.pClient) {
        umockdev_ioctl_client_complete(call.pClient, res, err);
        return;
    }
    call.lResult = res;
    call.iErrno = err;
    call.bAnswered = true;
}

// The ioctl's argument as an address. In-process mode reads and writes what it
// points to in place: resolving it through umockdev would cost a round trip to
// the client (the handler's thread serves every camera) for memory that is
// this process's own.
void* InProcessArg(UMockdevIoctlData* arg)
{
    gulong addr = 0;
    std::memcpy(&addr, arg->data, std::min(sizeof addr, static_cast<size_t>(arg->data_len)));
    return reinterpret_cast<void*>(addr);
}

// Answers an ioctl on a device's node; the caller holds the bus lock. A call
// may be left unanswered (a held reset), to be answered later.
void HandleIoctl(Device& dev, IoctlCall& call)
{
    Bus::Impl& im = *dev.pImpl;
    const unsigned long req = call.ulReq;
    UMockdevIoctlData* arg = call.pArg;
    const bool live = im.mDevices.count(dev.pCam) && im.mDevices[dev.pCam].get() == &dev && dev.pCam->Plugged();
    GError* err = nullptr;

    switch (req) {
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        if (dev.dqDone.empty()) {
            Answer(call, -1, live ? EAGAIN : ENODEV);
            return;
        }
        if (im.opts.bInProcess) {
            Urb* u = dev.dqDone.front();
            dev.dqDone.pop_front();
            NoteUrbsReady(-1);
            auto* urb = reinterpret_cast<usbdevfs_urb*>(u->ulClientAddr);
            urb->status = u->iStatus;
            urb->actual_length = static_cast<int>(u->szActual);
            *static_cast<void**>(call.pAddr) = urb;
            delete u;
            Answer(call, 0, 0);
            return;
        }
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &err);
        if (!d) {
            if (err)
                g_error_free(err);
            Answer(call, -1, EFAULT);
            return;
        }
        Urb* u = dev.dqDone.front();
        dev.dqDone.pop_front();
        NoteUrbsReady(-1);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(u->pUrb->data);
        urb->status = u->iStatus;
        urb->actual_length = static_cast<int>(u->szActual);
        umockdev_ioctl_data_update(u->pUrb, 0, u->pUrb->data, 0); // mark it for write-back
        if (u->pBuf)
            umockdev_ioctl_data_update(u->pBuf, 0, u->pBuf->data, 0);
        umockdev_ioctl_data_set_ptr(d, 0, u->pUrb);
        if (u->pBuf)
            g_object_unref(u->pBuf);
        g_object_unref(u->pUrb);
        delete u;
        Answer(call, 0, 0);
        return;
    }
    default:
        break;
    }

    if (!live) {
        Answer(call, -1, ENODEV);
        return;
    }
    Camera& cam = *dev.pCam;

    switch (req) {
    case USBDEVFS_GET_CAPABILITIES: {
        const guint32 caps = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
                             USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT |
                             USBDEVFS_CAP_ZERO_PACKET;
        if (call.pAddr) {
            std::memcpy(call.pAddr, &caps, sizeof caps);
            Answer(call, 0, 0);
            return;
        }
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), &err);
        if (!d)
            break;
        std::memcpy(d->data, &caps, sizeof caps);
        g_object_unref(d); // resolve hands out a reference of its own
        Answer(call, 0, 0);
        return;
    }
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_RESETEP:
        Answer(call, 0, 0);
        return;
    case USBDEVFS_RESET:
        if (cam.TakeResetHold()) {
            if (call.pClient)
                dev.vHeldResets.push_back({static_cast<UMockdevIoctlClient*>(g_object_ref(call.pClient)), nullptr});
            else
                dev.vHeldResets.push_back({nullptr, &call});
            return;
        }
        cam.OnReset();
        Answer(call, 0, 0);
        return;
    case USBDEVFS_CLEAR_HALT: {
        unsigned int ep = 0;
        if (call.pAddr) {
            std::memcpy(&ep, call.pAddr, sizeof ep);
        } else {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), &err);
            if (!d)
                break;
            std::memcpy(&ep, d->data, sizeof ep);
            g_object_unref(d);
        }
        cam.OnClearHalt(static_cast<uint8_t>(ep));
        Answer(call, 0, 0);
        return;
    }
    case USBDEVFS_SUBMITURB: {
        UMockdevIoctlData* d = nullptr;
        usbdevfs_urb* urb = nullptr;
        if (call.pAddr) {
            urb = static_cast<usbdevfs_urb*>(call.pAddr);
        } else {
            d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &err);
            if (!d)
                break;
            urb = reinterpret_cast<usbdevfs_urb*>(d->data);
        }
        bool control = urb->type == USBDEVFS_URB_TYPE_CONTROL;
        bool bulkIn = urb->type == USBDEVFS_URB_TYPE_BULK && (urb->endpoint & 0x80);
        if ((!control && !bulkIn) || urb->buffer_length < 0 || (control && urb->buffer_length < 8)) {
            Answer(call, -1, control ? EINVAL : ENOENT);
            return;
        }
        auto* u = new Urb;
        if (d)
            u->pUrb = static_cast<UMockdevIoctlData*>(g_object_ref(d));
        u->ulClientAddr = d ? d->client_addr : reinterpret_cast<gulong>(urb);
        u->szLen = static_cast<size_t>(urb->buffer_length);
        u->ucEndpoint = urb->endpoint;
        if (im.opts.bInProcess) {
            u->pData = static_cast<uint8_t*>(urb->buffer);
        } else if (u->szLen > 0) {
            u->pBuf = umockdev_ioctl_data_resolve(d, offsetof(usbdevfs_urb, buffer), u->szLen, &err);
            if (!u->pBuf) {
                g_object_unref(u->pUrb);
                delete u;
                break;
            }
            g_object_ref(u->pBuf);
            u->pData = u->pBuf->data;
        }
        TimePoint now = Clock::now();
        if (control) {
            // Room for the answer: the buffer holds the setup packet and wLength bytes.
            uint16_t wLength = static_cast<uint16_t>(u->pData[6] | (u->pData[7] << 8));
            if (8u + wLength > u->szLen) {
                im.Complete(dev, u, -EOVERFLOW, 0);
            } else {
                ControlResult r = cam.HandleControl(u->pData, u->pData + 8, now);
                switch (r.eStatus) {
                case ControlResult::Ok:
                    if (r.bHeld)
                        dev.vHeld.push_back({u, static_cast<size_t>(r.iLength)});
                    else if (r.tAnswer > now)
                        dev.vLater.push_back({u, {r.tAnswer, static_cast<size_t>(r.iLength)}});
                    else
                        im.Complete(dev, u, 0, static_cast<size_t>(r.iLength));
                    break;
                case ControlResult::Stall: im.Complete(dev, u, -EPIPE, 0); break;
                case ControlResult::NoDevice: im.Complete(dev, u, -ESHUTDOWN, 0); break;
                case ControlResult::NoAnswer: dev.vStuck.push_back(u); break;
                }
            }
        } else {
            dev.dqBulk.push_back(u);
            if (dev.dqBulk.size() == 1)
                im.Service(dev, now);
            BusKick(*im.pBus);
        }
        Answer(call, 0, 0);
        return;
    }
    case USBDEVFS_DISCARDURB: {
        gulong addr = reinterpret_cast<gulong>(call.pAddr);
        if (!call.pAddr) {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &err);
            if (!d)
                break;
            addr = d->client_addr;
        }
        auto match = [addr](Urb* u) { return u->ulClientAddr == addr; };
        auto it = std::find_if(dev.dqBulk.begin(), dev.dqBulk.end(), match);
        if (it != dev.dqBulk.end() && dev.pCam->TakeDiscardRefusal()) {
            Answer(call, -1, EINVAL); // stays queued; completes when data come
            return;
        }
        if (it != dev.dqBulk.end()) {
            Urb* u = *it;
            dev.dqBulk.erase(it);
            im.Complete(dev, u, -ENOENT, 0);
            Answer(call, 0, 0);
            return;
        }
        if (std::any_of(dev.vHeld.begin(), dev.vHeld.end(), [&match](const auto& held) { return match(held.first); })) {
            Answer(call, -1, EINVAL); // held: stays until let go
            return;
        }
        auto jt = std::find_if(dev.vStuck.begin(), dev.vStuck.end(), match);
        if (jt != dev.vStuck.end()) {
            Urb* u = *jt;
            dev.vStuck.erase(jt);
            im.Complete(dev, u, -ENOENT, 0);
            Answer(call, 0, 0);
            return;
        }
        auto kt = std::find_if(dev.vLater.begin(), dev.vLater.end(),
                               [&match](const auto& later) { return match(later.first); });
        if (kt != dev.vLater.end()) {
            Urb* u = kt->first;
            dev.vLater.erase(kt);
            im.Complete(dev, u, -ENOENT, 0);
            Answer(call, 0, 0);
            return;
        }
        Answer(call, -1, EINVAL);
        return;
    }
    case USBDEVFS_IOCTL:
    case USBDEVFS_GETDRIVER:
        Answer(call, -1, ENODATA);
        return;
    default:
        Answer(call, -1, ENOTTY);
        return;
    }
    // A resolve failed.
    if (err)
        g_error_free(err);
    Answer(call, -1, EFAULT);
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    Device& dev = *static_cast<Device*>(user);
    Bus::Impl& im = *dev.pImpl;
    std::lock_guard<std::recursive_mutex> lk(im.mtx);
    IoctlCall call;
    call.pClient = client;
    call.ulReq = umockdev_ioctl_client_get_request(client);
    call.pArg = umockdev_ioctl_client_get_arg(client);
    if (im.opts.bInProcess)
        call.pAddr = InProcessArg(call.pArg);
    if (call.ulReq == kDirectClaim) {
        // The caller's descriptor, for direct calls: in-process only, and not
        // once the bus is ending (it forgets its descriptors then).
        if (!call.pAddr || im.bStop) {
            Answer(call, -1, ENOTTY);
            return TRUE;
        }
        int fd = -1;
        std::memcpy(&fd, call.pAddr, sizeof fd);
        if (fd < 0 || fd >= kMaxDirectFd) {
            Answer(call, -1, ENOTTY);
            return TRUE;
        }
        Fds().apDev[fd].store(&dev);
        Answer(call, 0, 0);
        return TRUE;
    }
    HandleIoctl(dev, call);
    return TRUE;
}

} // namespace

bool DirectIoctl(int fd, unsigned long req, void* arg, int* pResult, int (*claim)(int, unsigned long, void*))
{
    if (fd < 0 || fd >= kMaxDirectFd)
        return false;
    DirectFds& f = Fds();
    f.iCalls++; // before the look-up: a bus that ends after it waits for the call
    struct Done {
        DirectFds& f;
        ~Done() { f.iCalls--; }
    } done{f};
    Device* dev = f.apDev[fd].load();
    if (!dev) {
        int claimFd = fd;
        if (claim(fd, kDirectClaim, &claimFd) != 0) {
            Device* none = nullptr;
            f.apDev[fd].compare_exchange_strong(none, kNotOurs); // not ours: ask no more
            return false;
        }
        dev = f.apDev[fd].load();
    }
    if (!dev || dev == kNotOurs)
        return false;
    Bus::Impl& im = *dev->pImpl;
    IoctlCall call;
    call.ulReq = req;
    call.pAddr = arg;
    {
        std::unique_lock<std::recursive_mutex> lk(im.mtx);
        if (dev->pHandler)
            HandleIoctl(*dev, call);
        else
            Answer(call, -1, ENODEV); // a retired node that gave way to another device
        im.cv.wait(lk, [&call] { return call.bAnswered; });
    }
    *pResult = static_cast<int>(call.lResult);
    if (call.lResult < 0)
        errno = call.iErrno;
    return true;
}

void ForgetFd(int fd)
{
    if (fd >= 0 && fd < kMaxDirectFd)
        Fds().apDev[fd].store(nullptr);
}

} // namespace sim
