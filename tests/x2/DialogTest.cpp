// The settings dialog through the fake host's dialogs, with a scripted user.
#include "X2Host.h"

#include <algorithm>

namespace {

const enumCameraIndex kCam = CI_PLUGIN;
const enumWhichCCD kCcd = CCD_IMAGER;

int RunDialog(CameraDriverInterface* p)
{
    auto* pDialog = Query<ModalSettingsDialogInterface>(p, ModalSettingsDialogInterface_Name);
    EXPECT_TRUE(pDialog);
    EXPECT_EQ(0, pDialog->initModalSettingsDialog());
    return pDialog ? pDialog->execModalSettingsDialog() : -1;
}

std::string Entry(const std::string& name, int id, bool bOpened = false)
{
    return name + " (ID " + std::to_string(id) + (bOpened ? " opened" : "") + ")";
}

// The image types a camera lists, as the dialog names them, in its order.
std::vector<std::string> TypeNames(int id)
{
    _EKR_CAMERA_INFO info = {};
    EXPECT_EQ(EKR_OK, PlugIn().GetCameraPropertyByID(id, &info));
    std::vector<std::string> v;
    for (int i = 0; i < 8 && info.aiImageTypes[i] != EKR_IMG_LIST_END; i++) {
        const EKR_IMG_TYPE t = info.aiImageTypes[i];
        if (t != EKR_IMG_RGB24)
            v.push_back(t == EKR_IMG_RAW8 ? "RAW8" : t == EKR_IMG_RAW16 ? "RAW16" : "Y8");
    }
    return v;
}

std::string Selected(const WidgetState& w)
{
    return w.iIndex >= 0 && w.iIndex < static_cast<int>(w.vEntries.size()) ? w.vEntries[w.iIndex] : "";
}

} // namespace

// Not linked, cameras with IDs 0 and 1: both listed, the first chosen and
// opened by the dialog, closed again on Cancel.
TEST_F(X2Test, DialogListsCamerasAndOpensTheChosenOne)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MC_Pro", &id0, &id1));
    const std::string strName = NameAtScan(0);
    DriverOptions opt;
    opt.iInstance = 3;
    CameraDriverInterface* p = pHost->NewDriver(opt);
    bool bOpenDuringDialog = false;
    pHost->dialogs->fnUser = [&](FakeExchange& dx) {
        const WidgetState& list = dx.Widget("comboBox");
        EXPECT_EQ(list.vEntries, (std::vector<std::string>{Entry(strName, id0), Entry(strName, id1)}));
        EXPECT_EQ(list.iIndex, 0);
        EXPECT_TRUE(list.bEnabled);
        bOpenDuringDialog = IsOpen(id0) && !IsOpen(id1);
        return false; // Cancel
    };
    EXPECT_EQ(0, RunDialog(p));
    EXPECT_TRUE(bOpenDuringDialog);
    EXPECT_FALSE(IsOpen(id0));
    EXPECT_EQ(pHost->dialogs->iCreated, 1);
    EXPECT_EQ(pHost->dialogs->iReleased, 1);
    EXPECT_EQ(pHost->dialogs->strFile, "EKR.ui");
    EXPECT_EQ(pHost->dialogs->iDeviceType, 3);
    EXPECT_EQ(pHost->dialogs->iInstance, 3);
    EXPECT_FALSE(ReadStored({"camera_settings", "KPL_EKR807MC_Pro"}).bFound); // Cancel saves nothing
}

// A camera another driver holds open is marked and not chosen; it stays
// open after the dialog.
TEST_F(X2Test, DialogMarksCamerasOpenedElsewhere)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS811MC", &id0, &id1));
    CameraDriverInterface* pOther = pHost->NewDriver();
    ASSERT_EQ(0, Link(pOther)); // scan index 0
    CameraDriverInterface* p = pHost->NewDriver();
    pHost->dialogs->fnUser = [&](FakeExchange& dx) {
        const WidgetState& list = dx.Widget("comboBox");
        EXPECT_EQ(list.vEntries,
                  (std::vector<std::string>{Entry(NameAtScan(0), id0, true), Entry(NameAtScan(1), id1)}));
        EXPECT_EQ(list.iIndex, 1);
        return false;
    };
    EXPECT_EQ(0, RunDialog(p));
    EXPECT_TRUE(IsOpen(id0));
    EXPECT_FALSE(IsOpen(id1));
    EXPECT_TRUE(pOther->isLinked());
}

TEST_F(X2Test, DialogWhileLinkedShowsTheLinkedCamera)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MC_Pro", &id0, &id1));
    WriteSettings(ChooserXml(ValueXml("imager_cam", 3, &id1, HexText("KPL EKR807MC Pro"))));
    CameraDriverInterface* p = pHost->NewDriver();
    ASSERT_EQ(0, Link(p));
    pHost->dialogs->fnUser = [&](FakeExchange& dx) {
        EXPECT_FALSE(dx.Widget("comboBox").bEnabled);
        EXPECT_EQ(dx.Widget("comboBox").iIndex, 1);
        EXPECT_EQ(Selected(dx.Widget("comboBox_2")), "RAW16");
        return false;
    };
    EXPECT_EQ(0, RunDialog(p));
    EXPECT_TRUE(IsOpen(id1)); // the linked camera stays open
}

// The image types in the camera's order with RAW16 chosen, the USB text,
// the range of the chosen control, and the RAW16 note hidden on an 807.
TEST_F(X2Test, DialogWidgetsOfTheChosenCamera)
{
    const struct {
        const char* pszClass;
        bool bUsb3Host;
        const char* pszUsb;
    } cases[] = {
        {"CCameraS807MC_Pro", true, "via USB3"},
        {"CCameraS807MM_Pro", false, "via USB2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszClass);
        pBus.reset();
        pBus = std::make_unique<sim::Bus>();
        ASSERT_TRUE(Plug(c.pszClass, c.bUsb3Host));
        const int id = IdAtScan(0);
        CameraDriverInterface* p = pHost->NewDriver();
        pHost->dialogs->fnUser = [&](FakeExchange& dx) {
            const std::vector<std::string> vTypes = TypeNames(id);
            EXPECT_EQ(dx.Widget("comboBox_2").vEntries, vTypes);
            EXPECT_EQ(std::count(vTypes.begin(), vTypes.end(), "Y8"), std::string(c.pszClass).find("MC") != std::string::npos ? 1 : 0);
            EXPECT_EQ(Selected(dx.Widget("comboBox_2")), "RAW16");
            EXPECT_EQ(dx.Widget("label_3").strText, c.pszUsb);
            EXPECT_FALSE(dx.Widget("label_4").bVisible);
            dx.Select("comboBox_3", "Offset");
            _EKR_CONTROL_CAPS caps = {};
            for (int i = 0; PlugIn().GetControlCaps(id, i, &caps) == EKR_OK && caps.eControl != EKR_OFFSET; i++) {
            }
            EXPECT_EQ(dx.Widget("label_2").strText, std::string(caps.szDesc) + " ,Scale: [0, 200]");
            const WidgetState& box = dx.Widget("spinBox");
            EXPECT_EQ(box.mProperties.at("minimum"), 0.0);
            EXPECT_EQ(box.mProperties.at("maximum"), 200.0);
            EXPECT_EQ(box.mProperties.at("singleStep"), 1.0);
            EXPECT_EQ(box.strText, std::to_string(ControlValue(id, EKR_OFFSET)));
            return false;
        };
        EXPECT_EQ(0, RunDialog(p));
        pHost->Delete(p);
    }
}

// Typed values stay with their control; OK while linked applies them and
// the new image type at once and saves the model's section.
TEST_F(X2Test, DialogOkWhileLinkedAppliesAndSaves)
{
    int id = -1;
    CameraDriverInterface* p = PlugAndLink("CCameraS807MC_Pro", &id);
    ASSERT_TRUE(p);
    pHost->dialogs->fnUser = [&](FakeExchange& dx) {
        dx.Select("comboBox_3", "Gain");
        EXPECT_EQ(dx.Widget("spinBox").strText, std::to_string(ControlValue(id, EKR_GAIN)));
        dx.Type("spinBox", "150");
        dx.Select("comboBox_3", "Offset");
        dx.Type("spinBox", "12");
        dx.Select("comboBox_3", "Gain");
        EXPECT_EQ(dx.Widget("spinBox").strText, "150"); // the typed gain was kept
        dx.Type("spinBox", "151");
        dx.Select("comboBox_2", "RAW8");
        return true;
    };
    EXPECT_EQ(0, RunDialog(p));
    EXPECT_EQ(ControlValue(id, EKR_GAIN), 151);
    EXPECT_EQ(ControlValue(id, EKR_OFFSET), 12);
    const Roi roi = RoiOf(id);
    EXPECT_EQ(roi.eType, EKR_IMG_RAW8);
    EXPECT_EQ(roi.iWidth, 3840);

    const StoredValue gain = ReadStored({"camera_settings", "KPL_EKR807MC_Pro", "Gain"});
    EXPECT_EQ(gain.strType, "4");
    EXPECT_EQ(gain.strAttr, "0");
    EXPECT_EQ(gain.strText, HexInt(151));
    EXPECT_EQ(ReadStored({"camera_settings", "KPL_EKR807MC_Pro", "Offset"}).strText, HexInt(12));
    EXPECT_EQ(ReadStored({"camera_settings", "KPL_EKR807MC_Pro", "ImageType"}).strText, HexInt(EKR_IMG_RAW8));

    // Gain 150 as the store keeps it, and the next link applies the section.
    pHost->dialogs->fnUser = [&](FakeExchange& dx) {
        dx.Select("comboBox_3", "Gain");
        dx.Type("spinBox", "150");
        return true;
    };
    EXPECT_EQ(0, RunDialog(p));
    EXPECT_EQ(ReadStored({"camera_settings", "KPL_EKR807MC_Pro", "Gain"}).strText, "96000000");
    EXPECT_EQ(0, p->CCDisconnect(false));
    ASSERT_EQ(0, Link(p));
    EXPECT_EQ(ControlValue(id, EKR_GAIN), 150);
}

// OK while not linked makes the chosen camera this chip's choice.
TEST_F(X2Test, DialogOkChoosesTheCameraForTheNextLink)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MC_Pro", &id0, &id1));
    CameraDriverInterface* p = pHost->NewDriver();
    pHost->dialogs->fnUser = [&](FakeExchange& dx) {
        dx.Select("comboBox", dx.Widget("comboBox").vEntries[1]);
        return true;
    };
    EXPECT_EQ(0, RunDialog(p));
    EXPECT_FALSE(IsOpen(id1)); // closed at the end of the dialog
    ASSERT_EQ(0, Link(p));
    EXPECT_TRUE(IsOpen(id1));
}

TEST_F(X2Test, DialogFailures)
{
    CameraDriverInterface* p = pHost->NewDriver();
    EXPECT_EQ(215, RunDialog(p)); // no camera
    EXPECT_EQ(pHost->dialogs->iCreated, 0);

    sim::Camera* pCam = Plug("CCameraS807MC_Pro");
    ASSERT_TRUE(pCam);
    const int id0 = IdAtScan(0);
    pHost->dialogs->bMakeDialog = false;
    EXPECT_EQ(211, RunDialog(p));
    pHost->dialogs->bMakeDialog = true;
    pHost->dialogs->bExchange = false;
    EXPECT_EQ(211, RunDialog(p));
    pHost->dialogs->bExchange = true;
    pHost->dialogs->iLoadResult = 7;
    EXPECT_EQ(7, RunDialog(p));
    pHost->dialogs->iLoadResult = 0;
    pHost->dialogs->iExecResult = 9;
    EXPECT_EQ(9, RunDialog(p));
    EXPECT_FALSE(IsOpen(id0)); // the camera the dialog opened is closed again
    EXPECT_EQ(pHost->dialogs->iCreated - 1, pHost->dialogs->iReleased); // all but the one not made

    // Linked to a camera that no longer answers (another one still does).
    pHost->dialogs->iExecResult = 0;
    sim::Camera* pCam2 = Plug("CCameraS807MC_Pro");
    ASSERT_TRUE(pCam2);
    ASSERT_EQ(0, Link(p));
    (IsOpen(id0) ? pCam : pCam2)->Unplug();
    EXPECT_EQ(215, RunDialog(p));
}

// ---- Mends ----------------------------------------------------------------------

// Choosing another camera after a control was selected carries no value from
// the value box into the other camera's controls (two models: the dialog
// starts on scan index 0, the user goes to 1).
TEST_F(X2Test, DialogCameraChangeCarriesNoValueAcross)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MM_Pro", &id0, &id1));
    ASSERT_EQ(EKR_OK, PlugIn().OpenCamera(id1));
    const long lGain1 = ControlValue(id1, EKR_GAIN), lOffset1 = ControlValue(id1, EKR_OFFSET);
    ASSERT_EQ(EKR_OK, PlugIn().CloseCamera(id1));
    ASSERT_NE(lGain1, 155);
    CameraDriverInterface* p = pHost->NewDriver();
    pHost->dialogs->fnUser = [&](FakeExchange& dx) {
        dx.Select("comboBox_3", "Offset");
        dx.Type("spinBox", "155");
        dx.Select("comboBox", dx.Widget("comboBox").vEntries[1]);
        return true;
    };
    EXPECT_EQ(0, RunDialog(p));
    auto element = [](std::string s) {
        std::replace(s.begin(), s.end(), ' ', '_');
        return s;
    };
    const std::string strModel = element(NameAtScan(1));

    EXPECT_EQ(ReadStored({"camera_settings", strModel, "Gain"}).strText, HexInt(static_cast<int>(lGain1)));
    EXPECT_EQ(ReadStored({"camera_settings", strModel, "Offset"}).strText, HexInt(static_cast<int>(lOffset1)));
    EXPECT_FALSE(ReadStored({"camera_settings", element(NameAtScan(0))}).bFound);
}

// OK while linked keeps the next link on the linked camera, also when another
// camera of the same name comes later in the scan.
TEST_F(X2Test, DialogOkWhileLinkedKeepsTheCamera)
{
    int id0 = -1, id1 = -1;
    ASSERT_TRUE(PlugTwo("CCameraS807MC_Pro", "CCameraS807MC_Pro", &id0, &id1));
    CameraDriverInterface* p = pHost->NewDriver();
    ASSERT_EQ(0, Link(p)); // scan index 0
    pHost->dialogs->fnUser = [](FakeExchange&) { return true; };
    EXPECT_EQ(0, RunDialog(p));
    EXPECT_EQ(0, p->CCDisconnect(false));
    ASSERT_EQ(0, Link(p));
    EXPECT_TRUE(IsOpen(id0));
    EXPECT_FALSE(IsOpen(id1));
}
