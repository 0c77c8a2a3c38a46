// The plug-in as the host loads it: entry points, driver object, host
// services, the camera link and the settings file.
#include "X2Host.h"

#include <cstring>

namespace {

const char kModel807[] = "KPL_EKR807MC_Pro"; // element of the 807 MC Pro's section

} // namespace

// ---- Entry points and driver object -------------------------------------------

TEST(X2EntryPoints, NameAndFactory)
{
    FakeString name;
    EXPECT_EQ(0, PlugIn().Name2(name));
    EXPECT_EQ(name.str, "X2Camera Plug In Example");

    FakeHost host;
    CameraDriverInterface* p = host.NewDriver();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->isLinked());
    EXPECT_EQ(p->cameraId(), 10000);
    EXPECT_EQ(p->deviceType(), DT_CAMERA);
    EXPECT_EQ(p->cameraDriverInterfaceVersion(), 6);
    EXPECT_EQ(p->readoutMode(), 1);
    host.DeleteAll();
    host.ExpectLocksBalanced();
}

TEST(X2EntryPoints, DriverDeletesItsServicesInOrder)
{
    FakeHost host;
    CameraDriverInterface* p = host.NewDriver();
    ASSERT_TRUE(p);
    const auto log = host.Of(p).deleted;
    host.Delete(p);
    EXPECT_EQ(*log, (DeletionLog{"serx", "facade", "sleeper", "iniutil", "logger", "mutex", "tickcount"}));

    DriverOptions opt;
    opt.bOtherServices = false;
    opt.bMutex = false;
    p = host.NewDriver(opt);
    ASSERT_TRUE(p);
    const auto log2 = host.Of(p).deleted;
    host.Delete(p); // null services are skipped
    EXPECT_EQ(*log2, (DeletionLog{"tickcount"}));
}

TEST(X2EntryPoints, TextsAndVersionsUnderTheHostLock)
{
    FakeHost host;
    CameraDriverInterface* p = host.NewDriver();
    ASSERT_TRUE(p);
    MutexRecord& mutex = *host.Of(p).mutex;

    const std::string strDriver = "KPL X2Camera Driver 19.3.6";
    using TextOp = void (*)(CameraDriverInterface*, BasicStringInterface&);
    const std::vector<std::pair<TextOp, std::string>> ops = {
        {[](CameraDriverInterface* d, BasicStringInterface& s) { d->driverInfoDetailedInfo(s); }, strDriver},
        {[](CameraDriverInterface* d, BasicStringInterface& s) { d->deviceInfoNameShort(s); }, strDriver},
        {[](CameraDriverInterface* d, BasicStringInterface& s) { d->deviceInfoNameLong(s); }, strDriver},
        {[](CameraDriverInterface* d, BasicStringInterface& s) { d->deviceInfoDetailedDescription(s); }, strDriver},
        {[](CameraDriverInterface* d, BasicStringInterface& s) { d->deviceInfoFirmwareVersion(s); }, strDriver},
        {[](CameraDriverInterface* d, BasicStringInterface& s) { d->deviceInfoModel(s); },
         std::string("EKR SDK V") + PlugIn().GetSDKVersion()},
    };
    for (size_t i = 0; i < ops.size(); i++) {
        FakeString s;
        const int iLocks = mutex.Locks();
        ops[i].first(p, s);
        EXPECT_EQ(s.str, ops[i].second) << "text operation " << i;
        EXPECT_EQ(mutex.Locks(), iLocks + 1) << "text operation " << i;
    }
    FakeString model;
    p->deviceInfoModel(model);
    EXPECT_EQ(model.str, "EKR SDK V1, 38, 0, 0");

    int iLocks = mutex.Locks();
    EXPECT_DOUBLE_EQ(p->driverInfoVersion(), 3.38);
    EXPECT_EQ(p->cameraId(), 10000);
    EXPECT_EQ(mutex.Locks(), iLocks + 2);

    iLocks = mutex.Locks();
    EXPECT_FALSE(p->isLinked()); // without the lock
    p->setLinked(false);
    EXPECT_EQ(mutex.Locks(), iLocks);
    host.DeleteAll();
    host.ExpectLocksBalanced();
}

TEST(X2EntryPoints, QueryAbstractionGivesEachInterface)
{
    FakeHost host;
    CameraDriverInterface* p = host.NewDriver();
    ASSERT_TRUE(p);
    const enumCameraIndex ci = CI_PLUGIN;
    const enumWhichCCD ccd = CCD_IMAGER;

    auto* pDialog = Query<ModalSettingsDialogInterface>(p, ModalSettingsDialogInterface_Name);
    auto* pEvents = Query<X2GUIEventInterface>(p, X2GUIEventInterface_Name);
    auto* pSubframe = Query<SubframeInterface>(p, SubframeInterface_Name);
    auto* pShutter = Query<NoShutterInterface>(p, NoShutterInterface_Name);
    auto* pPixel = Query<PixelSizeInterface>(p, PixelSizeInterface_Name);
    auto* pFits = Query<AddFITSKeyInterface>(p, AddFITSKeyInterface_Name);
    auto* pExtended = Query<CameraDependentSettingInterface>(p, CameraDependentSettingInterface_Name);
    const std::vector<void*> all = {pDialog, pEvents, pSubframe, pShutter, pPixel, pFits, pExtended};
    for (size_t i = 0; i < all.size(); i++) {
        ASSERT_TRUE(all[i]) << "interface " << i;
        for (size_t j = 0; j < i; j++)
            EXPECT_NE(all[i], all[j]) << "interfaces " << j << " and " << i;
    }

    // Each one answers as its interface (an unlinked driver).
    EXPECT_EQ(0, pDialog->initModalSettingsDialog());
    pEvents->uiEvent(nullptr, "on_unknown_event");
    EXPECT_EQ(0, pSubframe->CCSetBinnedSubFrame3(ci, ccd, 0, 0, 100, 100));
    bool bShutter = true;
    EXPECT_EQ(0, pShutter->CCHasShutter(ci, ccd, bShutter));
    EXPECT_FALSE(bShutter);
    double x = -1, y = -1;
    EXPECT_EQ(0, pPixel->PixelSize1x1InMicrons(ci, ccd, x, y));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    int n = -1;
    EXPECT_EQ(215, pFits->countOfIntegerFields(n));
    EXPECT_EQ(0, pExtended->CCGetExtendedValueCount(ci, ccd, n));
    EXPECT_EQ(n, 2);

    // Identifiers that differ in the suffix, are longer or shorter, or are
    // empty leave the output alone.
    for (const char* id : {"SubframeInterface_v1.1", "SubframeInterface_v1.0 ", "SubframeInterface_v1.0x",
                           "SubframeInterface", "subframeinterface_v1.0", "CameraDriverInterface_v1.0", ""}) {
        int iSentinel = 0;
        void* out = &iSentinel;
        EXPECT_EQ(0, p->queryAbstraction(id, &out));
        EXPECT_EQ(out, &iSentinel) << "\"" << id << "\"";
    }
    host.DeleteAll();
    host.ExpectLocksBalanced();
}

// ---- Link -----------------------------------------------------------------------

TEST_F(X2Test, LinkWithoutCameraGives200)
{
    CameraDriverInterface* p = pHost->NewDriver();
    EXPECT_EQ(200, Link(p));
    EXPECT_FALSE(p->isLinked());
    EXPECT_EQ(0, p->CCDisconnect(false)); // nothing to do
}

TEST_F(X2Test, CameraThatCannotOpenGives206)
{
    sim::Camera* pCam = Plug("CCameraS807MC_Pro");
    ASSERT_TRUE(pCam);
    pCam->FailRequest(sim::kReqGetFwVersion, sim::RequestFault::Stall);
    CameraDriverInterface* p = pHost->NewDriver();
    EXPECT_EQ(206, Link(p));
    EXPECT_FALSE(p->isLinked());
    EXPECT_TRUE(ReadSettings().find("camera_chooser") == std::string::npos);
}

TEST_F(X2Test, FirstLinkTakesScanIndexZeroAndRemembersIt)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS811MC", &id0, &id1));
    const std::string strName0 = NameAtScan(0);

    CameraDriverInterface* p = pHost->NewDriver();
    ASSERT_EQ(0, Link(p));
    EXPECT_TRUE(p->isLinked());
    EXPECT_TRUE(IsOpen(id0));
    EXPECT_FALSE(IsOpen(IdAtScan(1))); // looked at, closed again

    const StoredValue v = ReadStored({"app_setting", "camera_chooser", "imager_cam"});
    ASSERT_TRUE(v.bFound) << ReadSettings();
    EXPECT_EQ(v.strType, "3");
    EXPECT_EQ(v.strAttr, std::to_string(id0));
    EXPECT_EQ(v.strText, HexText(strName0));
    EXPECT_FALSE(ReadStored({"app_setting", "camera_chooser", "guider_cam"}).bFound);

    EXPECT_EQ(0, p->CCDisconnect(false));
    EXPECT_FALSE(p->isLinked());
    EXPECT_FALSE(IsOpen(id0));
}

// Without saved settings: the fixed start values, the defaults of the
// camera's connection and the full frame in RAW16.
TEST_F(X2Test, LinkGivesStartValuesAndDefaults)
{
    const struct {
        bool bUsb3Host;
        long lBandwidth;
    } cases[] = {{false, 80}, {true, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bUsb3Host ? "USB 3 port" : "USB 2 port");
        pBus.reset();
        pBus = std::make_unique<sim::Bus>();
        std::remove(SettingsPath().c_str());
        ASSERT_TRUE(Plug("CCameraS807MC_Pro", c.bUsb3Host));
        const int id = IdAtScan(0);

        CameraDriverInterface* p = pHost->NewDriver();
        ASSERT_EQ(0, Link(p));
        EXPECT_EQ(ControlValue(id, EKR_BANDWIDTH), c.lBandwidth);
        if (HasControl(id, EKR_ANTI_DEW_HEATER)) {
            EXPECT_EQ(ControlValue(id, EKR_ANTI_DEW_HEATER), 1);
        }
        const struct {
            EKR_CONTROL_TYPE eControl;
            long lValue;
        } start[] = {{EKR_FLIP, 0},      {EKR_GAMMA, 50},     {EKR_HIGH_SPEED_MODE, 0}, {EKR_HARDWARE_BIN, 0},
                     {EKR_WB_R, 50},     {EKR_WB_B, 50},      {EKR_OVERCLK, 0},         {EKR_PATTERN_ADJUST, 0}};
        for (const auto& s : start) {
            if (HasControl(id, s.eControl)) {
                EXPECT_EQ(ControlValue(id, s.eControl), s.lValue) << "control " << s.eControl;
            }
        }
        const Roi roi = RoiOf(id);
        EXPECT_EQ(roi.iWidth, 3840);
        EXPECT_EQ(roi.iHeight, 2160);
        EXPECT_EQ(roi.iBin, 1);
        EXPECT_EQ(roi.eType, EKR_IMG_RAW16);
        EXPECT_EQ(0, p->CCDisconnect(false));
        pHost->Delete(p);
    }
}

// Two cameras of one name: the chooser entry's ID picks one; without a
// camera of that ID the last one with the name, and for a name no camera
// has the camera scanned last.
TEST_F(X2Test, ChooserEntryPicksTheCamera)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MC_Pro", &id0, &id1));
    ASSERT_NE(id0, id1);
    const struct {
        const char* pszName;
        int iSavedId;
        int iLinked;
    } cases[] = {
        {"KPL EKR807MC Pro", id0, id0},
        {"KPL EKR807MC Pro", id1, id1},
        {"KPL EKR807MC Pro", 77, id1},
        {"KPL EKR999", id0, id1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " ID " + std::to_string(c.iSavedId));
        WriteSettings(ChooserXml(ValueXml("imager_cam", 3, &c.iSavedId, HexText(c.pszName))));
        CameraDriverInterface* p = pHost->NewDriver();
        ASSERT_EQ(0, Link(p));
        EXPECT_TRUE(IsOpen(c.iLinked));
        EXPECT_FALSE(IsOpen(c.iLinked == id0 ? id1 : id0));
        EXPECT_EQ(ReadStored({"app_setting", "camera_chooser", "imager_cam"}).strAttr, std::to_string(c.iLinked));
        pHost->Delete(p); // closes the camera
        EXPECT_FALSE(IsOpen(c.iLinked));
    }
}

// The camera section of the model: its image type and controls are applied.
TEST_F(X2Test, SavedSectionIsApplied)
{
    ASSERT_TRUE(Plug("CCameraS807MC_Pro"));
    const int id = IdAtScan(0);
    const int iGain = EKR_GAIN, iOffset = EKR_OFFSET;
    // "Gain" 150 as the store keeps it: type 4, attr 0, text 96000000.
    ASSERT_EQ(HexInt(150), "96000000");
    WriteSettings(SectionXml(kModel807, ValueXml("ImageType", 4, nullptr, HexInt(EKR_IMG_RAW8)) +
                                            ValueXml("Gain", 4, &iGain, "96000000") +
                                            ValueXml("Offset", 4, &iOffset, HexInt(17))));
    CameraDriverInterface* p = pHost->NewDriver();
    ASSERT_EQ(0, Link(p));
    EXPECT_EQ(ControlValue(id, EKR_GAIN), 150);
    EXPECT_EQ(ControlValue(id, EKR_OFFSET), 17);
    const Roi roi = RoiOf(id);
    EXPECT_EQ(roi.eType, EKR_IMG_RAW8);
    EXPECT_EQ(roi.iWidth, 3840);
    // The link keeps the section as it was and adds the chooser entry.
    const StoredValue gain = ReadStored({"camera_settings", kModel807, "Gain"});
    EXPECT_EQ(gain.strType, "4");
    EXPECT_EQ(gain.strAttr, "0");
    EXPECT_EQ(gain.strText, "96000000");
    EXPECT_TRUE(ReadStored({"camera_settings", kModel807, "ImageType"}).bFound);
    EXPECT_TRUE(ReadStored({"app_setting", "camera_chooser", "imager_cam"}).bFound);
}

// A section without a usable image type links with the default type; the
// bandwidth and heater defaults are not applied then (the section rules).
TEST_F(X2Test, SectionWithoutImageTypeLinksWithTheDefaultType)
{
    ASSERT_TRUE(Plug("CCameraS807MC_Pro"));
    const int id = IdAtScan(0);
    const int iGain = EKR_GAIN;
    for (const std::string& strType : {std::string(), ValueXml("ImageType", 4, nullptr, HexInt(EKR_IMG_RGB24)),
                                       ValueXml("ImageType", 4, nullptr, HexInt(-1))}) {
        SCOPED_TRACE(strType);
        WriteSettings(SectionXml(kModel807, strType + ValueXml("Gain", 4, &iGain, HexInt(120))));
        CameraDriverInterface* p = pHost->NewDriver();
        ASSERT_EQ(0, Link(p));
        const Roi roi = RoiOf(id);
        EXPECT_EQ(roi.eType, EKR_IMG_RAW16);
        EXPECT_EQ(roi.iWidth, 3840);
        EXPECT_EQ(roi.iHeight, 2160);
        EXPECT_EQ(ControlValue(id, EKR_GAIN), 120);
        pHost->Delete(p);
    }
}

// Imaging and guiding chip: two driver instances, two cameras of one model
// told apart by camera ID, both chooser entries side by side in the file.
TEST_F(X2Test, TwoChipsLinkTwoCamerasOfOneModel)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MC_Pro", &id0, &id1));
    const std::string strName = "KPL EKR807MC Pro";
    WriteSettings(ChooserXml(ValueXml("guider_cam", 3, &id1, HexText(strName))));

    DriverOptions opt;
    CameraDriverInterface* pImager = pHost->NewDriver(opt);
    opt.iInstance = 1;
    CameraDriverInterface* pGuider = pHost->NewDriver(opt);
    ASSERT_EQ(0, Link(pImager, CCD_IMAGER)); // no entry yet: scan index 0
    ASSERT_EQ(0, Link(pGuider, CCD_GUIDER));
    EXPECT_TRUE(IsOpen(id0));
    EXPECT_TRUE(IsOpen(id1));

    const StoredValue imager = ReadStored({"app_setting", "camera_chooser", "imager_cam"});
    const StoredValue guider = ReadStored({"app_setting", "camera_chooser", "guider_cam"});
    EXPECT_EQ(imager.strAttr, std::to_string(id0));
    EXPECT_EQ(guider.strAttr, std::to_string(id1));
    EXPECT_EQ(imager.strText, HexText(strName));
    EXPECT_EQ(guider.strText, HexText(strName));

    // Disconnecting one leaves the other camera open.
    EXPECT_EQ(0, pImager->CCDisconnect(false));
    EXPECT_FALSE(IsOpen(id0));
    EXPECT_TRUE(IsOpen(id1));
}

// A held chooser name survives a disconnect: the next link finds the same
// camera without the file.
TEST_F(X2Test, RelinkKeepsTheChosenCamera)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MC_Pro", &id0, &id1));
    const std::string strName = "KPL EKR807MC Pro";
    WriteSettings(ChooserXml(ValueXml("imager_cam", 3, &id1, HexText(strName))));
    CameraDriverInterface* p = pHost->NewDriver();
    ASSERT_EQ(0, Link(p));
    EXPECT_TRUE(IsOpen(id1));
    EXPECT_EQ(0, p->CCDisconnect(false));
    std::remove(SettingsPath().c_str());
    ASSERT_EQ(0, Link(p));
    EXPECT_TRUE(IsOpen(id1));
}

// Works without a host mutex or tick counter, unlocked.
TEST_F(X2Test, WorksWithoutMutex)
{
    ASSERT_TRUE(Plug("CCameraS807MC_Pro"));
    DriverOptions opt;
    opt.bMutex = false;
    opt.bTickCount = false;
    CameraDriverInterface* p = pHost->NewDriver(opt);
    FakeString s;
    p->deviceInfoModel(s);
    EXPECT_EQ(s.str, "EKR SDK V1, 38, 0, 0");
    void* out = nullptr;
    p->queryAbstraction(SubframeInterface_Name, &out);
    EXPECT_TRUE(out);
    ASSERT_EQ(0, Link(p));
    EXPECT_TRUE(p->isLinked());
    EXPECT_EQ(0, p->CCDisconnect(false));
    EXPECT_FALSE(IsOpen(IdAtScan(0)));
}

// Every path of the link (no camera, open failure, success, disconnect)
// leaves the host mutex as it found it; TearDown checks the balance.
TEST_F(X2Test, LinkPathsBalanceTheHostLock)
{
    CameraDriverInterface* p = pHost->NewDriver();
    MutexRecord& mutex = *pHost->Of(p).mutex;
    const int iLocksAtStart = mutex.Locks(); // the constructor set the camera index under the lock
    EXPECT_EQ(200, Link(p));
    sim::Camera* pCam = Plug("CCameraS807MC_Pro");
    ASSERT_TRUE(pCam);
    pCam->FailRequest(sim::kReqGetFwVersion, sim::RequestFault::Stall);
    EXPECT_EQ(206, Link(p));
    pCam->ClearRequestFaults();
    EXPECT_EQ(0, Link(p));
    EXPECT_EQ(0, p->CCDisconnect(false));
    EXPECT_EQ(0, p->CCDisconnect(false));
    std::lock_guard<std::mutex> g(mutex.mtx);
    EXPECT_EQ(mutex.iLocks, iLocksAtStart + 5);
    EXPECT_EQ(mutex.iDepth, 0);
}

// ---- Mends ----------------------------------------------------------------------

// A chooser entry without its ID attribute matches no camera by ID: of two
// cameras of the name, the last one scanned is linked.
TEST_F(X2Test, ChooserEntryWithoutIdMatchesByNameOnly)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MC_Pro", &id0, &id1));
    WriteSettings(ChooserXml(ValueXml("imager_cam", 3, nullptr, HexText("KPL EKR807MC Pro"))));
    CameraDriverInterface* p = pHost->NewDriver();
    ASSERT_EQ(0, Link(p));
    EXPECT_TRUE(IsOpen(id1));
    EXPECT_FALSE(IsOpen(id0));
}

// Stored values longer than their fields are not taken: a chooser name of
// 256 bytes or more, integers of other than 4 bytes.
TEST_F(X2Test, OverlongStoredValuesAreNotTaken)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MC_Pro", &id0, &id1));
    const long lDefaultGain = [&] {
        EXPECT_EQ(EKR_OK, PlugIn().OpenCamera(id0));
        const long l = ControlValue(id0, EKR_GAIN);
        PlugIn().CloseCamera(id0);
        return l;
    }();
    ASSERT_NE(lDefaultGain, 150);

    // A name of 255 bytes fits, one of 256 does not.
    const std::string strFits = "KPL EKR807MC Pro" + std::string(255 - 16, 'x');
    const std::string strLong = strFits + "y";
    const int iGain = EKR_GAIN;
    const int aiLong[2] = {150, 150};
    const std::string strSection =
        SectionXml(kModel807, ValueXml("ImageType", 4, nullptr, Hex(aiLong, 8)) +
                                  ValueXml("Gain", 4, &iGain, Hex(aiLong, 8)));
    const struct {
        std::string strName;
        int iLinked;
    } cases[] = {
        {strLong, id0}, // not taken: no name held, scan index 0
        {strFits, id1}, // taken: no camera has it, the one scanned last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strName.size());
        WriteSettings(ChooserXml(ValueXml("imager_cam", 3, &id0, HexText(c.strName))) + strSection);
        CameraDriverInterface* p = pHost->NewDriver();
        ASSERT_EQ(0, Link(p));
        EXPECT_TRUE(IsOpen(c.iLinked));
        EXPECT_EQ(ControlValue(c.iLinked, EKR_GAIN), lDefaultGain);
        const Roi roi = RoiOf(c.iLinked);
        EXPECT_EQ(roi.eType, EKR_IMG_RAW16);
        pHost->Delete(p);
    }
}
