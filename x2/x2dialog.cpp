/*
 * The settings dialog: which camera this chip uses (while not linked), its
 * image type and the values of the shown controls. The host shows the
 * dialog described by "EKR.ui" and reports widget changes through uiEvent
 * while execModalSettingsDialog waits in the modal run.
 *
 * Edits go to DialogCtrls; OK copies them to SavedCtrls, saves them in the
 * model's section of the settings file and, when linked, applies them. While
 * not linked, choosing a camera opens it (when no one holds it open) so that
 * its controls can be read; the next choice or the end of the dialog closes
 * it again.
 *
 * Runs on the host's user-interface thread without the host lock.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "EKRLog.h"
#include "x2camera.h"

namespace {

const char kDialogFile[] = "EKR.ui";
const char kCameraList[] = "comboBox";
const char kImageTypes[] = "comboBox_2";
const char kControls[] = "comboBox_3";
const char kValueBox[] = "spinBox";
const char kRangeLabel[] = "label_2";
const char kUsbLabel[] = "label_3";
const char kRaw16Label[] = "label_4";

// Bytes of the buffer the value box's text is read into.
const int kValueTextBytes = 64;

const char* ImgTypeText(int type)
{
    switch (type) {
    case EKR_IMG_RAW8:
        return "RAW8";
    case EKR_IMG_RAW16:
        return "RAW16";
    case EKR_IMG_Y8:
        return "Y8";
    default:
        return nullptr; // not offered
    }
}

bool IsOpen(int id)
{
    int n = 0;
    return EKRGetNumOfControls(id, &n) == EKR_OK;
}

} // namespace

bool X2Camera::isShow(EKR_CONTROL_TYPE control)
{
    return control == EKR_GAIN || control == EKR_OFFSET || control == EKR_BANDWIDTH || control == EKR_MONO_BIN ||
           control == EKR_ANTI_DEW_HEATER;
}

int X2Camera::initModalSettingsDialog(void)
{
    return 0;
}

int X2Camera::execModalSettingsDialog(void)
{
    const int iCount = EKRGetNumOfConnectedCameras();
    if (iCount < 1 || (isLinked() && !IsOpen(CameraInfo.iCameraID)))
        return X2_ERR_NOT_LINKED;

    void* pEvents = nullptr;
    queryAbstraction(X2GUIEventInterface_Name, &pEvents);
    X2ModalDialogInterface* pDialog = nullptr;
    if (pTheSkyX)
        pTheSkyX->doCommand(X2_CMD_CREATE_MODAL_DIALOG, pEvents, &pDialog);
    if (!pDialog)
        return X2_ERR_NO_DIALOG;

    int iResult = pDialog->loadUserInterface(kDialogFile, deviceType(), iInstanceIndex);
    if (iResult == 0) {
        X2GUIExchangeInterface* dx = pDialog->exchange();
        iResult = dx ? runDialog(pDialog, dx, iCount) : X2_ERR_NO_DIALOG;
    }
    pTheSkyX->doCommand(X2_CMD_RELEASE_MODAL_DIALOG, pDialog, nullptr);
    return iResult;
}

int X2Camera::runDialog(X2ModalDialogInterface* pDialog, X2GUIExchangeInterface* dx, int iCount)
{
    const bool bLinked = isLinked();
    iSelCtrl = -1;
    dx->invokeMethod(kCameraList, "clear");
    int iSelection = -1;
    for (int i = 0; i < iCount; i++) {
        _EKR_CAMERA_INFO info;
        memset(&info, 0, sizeof info);
        info.iCameraID = -1;
        EKRGetCameraProperty(&info, i);
        std::string strEntry = NameOf(info) + " (ID " + std::to_string(info.iCameraID);
        if (bLinked) {
            if (info.iCameraID == CameraInfo.iCameraID)
                iSelection = i;
        } else if (!IsOpen(info.iCameraID)) {
            if (iSelection < 0)
                iSelection = i;
        } else {
            strEntry += " opened";
        }
        strEntry += ")";
        dx->comboBoxAppendString(kCameraList, strEntry.c_str());
    }
    if (iSelection < 0)
        iSelection = 0;
    dx->setEnabled(kCameraList, !bLinked);
    dx->setCurrentIndex(kCameraList, iSelection); // the host reports the change: onCameraChosen

    bool bPressedOK = false;
    const int iResult = pDialog->exec(bPressedOK);
    if (iResult == 0 && bPressedOK) {
        storeValueBox(dx);
        const int iEntry = dx->currentIndex(kImageTypes);
        if (iEntry >= 0 && iEntry < static_cast<int>(sizeof aiImgTypeOfEntry / sizeof aiImgTypeOfEntry[0]))
            iImgType = aiImgTypeOfEntry[iEntry];
        memset(szChooserName, 0, sizeof szChooserName);
        memcpy(szChooserName, CameraInfo.szName, strnlen(CameraInfo.szName, sizeof CameraInfo.szName));
        iSavedCameraID = iDialogCameraID;
        memcpy(SavedCtrls, DialogCtrls, sizeof(ShownCtrl) * iShownCtrlNum);
        saveXMLSetting(CameraInfo);
        if (bLinked) {
            const int id = CameraInfo.iCameraID;
            for (int i = 0; i < iShownCtrlNum; i++)
                EKRSetControlValue(id, SavedCtrls[i].Caps.eControl, SavedCtrls[i].lValue, EKR_FALSE);
            int w = 0, h = 0, bin = 0;
            EKR_IMG_TYPE eType = EKR_IMG_LIST_END;
            EKRGetROIFormat(id, &w, &h, &bin, &eType);
            if (iImgType != eType)
                setCamROI(w, h, bin, static_cast<EKR_IMG_TYPE>(iImgType));
        }
    }
    // Only the camera the dialog opened is closed: a camera another driver
    // holds open stays open.
    if (!bLinked)
        closeDialogCamera();
    return iResult;
}

void X2Camera::closeDialogCamera()
{
    if (iDialogOpenedID >= 0)
        EKRCloseCamera(iDialogOpenedID);
    iDialogOpenedID = -1;
}

void X2Camera::uiEvent(X2GUIExchangeInterface* dx, const char* event)
{
    if (!event)
        return;
    DbgPrint(-1, "uiEvent", "%s\n", event);
    if (!dx)
        return;
    if (!strcmp(event, "on_comboBox_currentIndexChanged")) {
        onCameraChosen(dx);
    } else if (!strcmp(event, "on_comboBox_3_currentIndexChanged")) {
        const int iIndex = dx->currentIndex(kControls);
        if (iIndex >= 0 && iIndex < iShownCtrlNum)
            refreshControlVal(dx, DialogCtrls[iIndex].Caps, iIndex);
    } else if (!strcmp(event, "on_comboBox_2_currentIndexChanged")) {
        const int iEntry = dx->currentIndex(kImageTypes);
        if (iEntry >= 0 && iEntry < static_cast<int>(sizeof aiImgTypeOfEntry / sizeof aiImgTypeOfEntry[0])) {
            // RAW16 through a USB 2 connection of the 818 models is worth a word.
            const bool bShow = aiImgTypeOfEntry[iEntry] == EKR_IMG_RAW16 &&
                               NameOf(CameraInfo).find("818") != std::string::npos && CameraInfo.bDeviceUSB3 == 0;
            dx->invokeMethod(kRaw16Label, bShow ? "show" : "hide");
        }
    }
}

void X2Camera::onCameraChosen(X2GUIExchangeInterface* dx)
{
    EKR_IMG_TYPE eType = EKR_IMG_LIST_END;
    if (isLinked()) {
        int w = 0, h = 0, bin = 0;
        EKRGetROIFormat(CameraInfo.iCameraID, &w, &h, &bin, &eType);
        iDialogCameraID = CameraInfo.iCameraID; // OK keeps the next link on this camera
        ReadShownCtrlCaps();
    } else {
        const int iIndex = dx->currentIndex(kCameraList);
        if (iIndex < 0)
            return; // the list was cleared
        closeDialogCamera();
        EKRGetCameraProperty(&CameraInfo, iIndex);
        const int id = CameraInfo.iCameraID;
        iDialogCameraID = id;
        iDialogOpenedID = IsOpen(id) ? -1 : id;
        DbgPrint(-1, "uiEvent", "iCamIndex %d, ID: %d\n", iIndex, id);
        const int iOpen = EKROpenCamera(id);
        if (iOpen != EKR_OK) {
            DbgPrint(-1, "uiEvent", "open camera ID %d failed: %d\n", id, iOpen);
            return;
        }
        if (loadXMLSetting(CameraInfo)) {
            memcpy(DialogCtrls, SavedCtrls, sizeof(ShownCtrl) * iShownCtrlNum);
            eType = static_cast<EKR_IMG_TYPE>(iImgType);
        } else {
            eType = defaultImgType(&CameraInfo);
            ReadShownCtrlCaps();
            setShownCtrlVal(EKR_BANDWIDTH, getDefaultUSBValue(CameraInfo));
            setShownCtrlVal(EKR_ANTI_DEW_HEATER, 1);
        }
    }
    // The value box belongs to no entry of the new list until one is chosen.
    iSelCtrl = -1;
    refreshImgType(dx, eType);
    refreshControl(dx);
    dx->setText(kUsbLabel, CameraInfo.bHostUSB3 ? "via USB3" : "via USB2");
}

void X2Camera::ReadShownCtrlCaps()
{
    iShownCtrlNum = 0;
    const int id = CameraInfo.iCameraID;
    int iNum = 0;
    if (EKRGetNumOfControls(id, &iNum) != EKR_OK)
        return;
    for (int i = 0; i < iNum; i++) {
        _EKR_CONTROL_CAPS caps;
        if (EKRGetControlCaps(id, i, &caps) != EKR_OK || !isShow(caps.eControl))
            continue;
        if (iShownCtrlNum >= kMaxShownCtrls)
            return;
        ShownCtrl& entry = DialogCtrls[iShownCtrlNum++];
        entry.Caps = caps;
        long lValue = 0;
        EKR_BOOL bAuto = EKR_FALSE;
        if (EKRGetControlValue(id, caps.eControl, &lValue, &bAuto) == EKR_OK)
            entry.lValue = static_cast<int>(lValue);
    }
}

void X2Camera::setShownCtrlVal(EKR_CONTROL_TYPE control, int value)
{
    for (int i = 0; i < iShownCtrlNum; i++)
        if (DialogCtrls[i].Caps.eControl == control) {
            DialogCtrls[i].lValue = value;
            return;
        }
}

void X2Camera::refreshImgType(X2GUIExchangeInterface* dx, EKR_IMG_TYPE type)
{
    if (CameraInfo.iCameraID < 0)
        return;
    dx->invokeMethod(kImageTypes, "clear");
    const int iMaxTypes = sizeof CameraInfo.aiImageTypes / sizeof CameraInfo.aiImageTypes[0];
    int iEntries = 0, iSelection = 0;
    for (int i = 0; i < iMaxTypes && CameraInfo.aiImageTypes[i] != EKR_IMG_LIST_END; i++) {
        const char* pszText = ImgTypeText(CameraInfo.aiImageTypes[i]);
        if (!pszText)
            continue;
        if (CameraInfo.aiImageTypes[i] == type)
            iSelection = iEntries;
        aiImgTypeOfEntry[iEntries++] = CameraInfo.aiImageTypes[i];
        dx->comboBoxAppendString(kImageTypes, pszText);
    }
    // A type the camera does not offer selects the first entry.
    if (iEntries > 0)
        dx->setCurrentIndex(kImageTypes, iSelection);
}

void X2Camera::refreshControl(X2GUIExchangeInterface* dx)
{
    dx->invokeMethod(kControls, "clear");
    for (int i = 0; i < iShownCtrlNum; i++) {
        const _EKR_CONTROL_CAPS& caps = DialogCtrls[i].Caps;
        dx->comboBoxAppendString(kControls, std::string(caps.szName, strnlen(caps.szName, sizeof caps.szName)).c_str());
    }
}

void X2Camera::storeValueBox(X2GUIExchangeInterface* dx)
{
    if (iSelCtrl < 0 || iSelCtrl >= iShownCtrlNum)
        return;
    char szText[kValueTextBytes] = {0};
    dx->text(kValueBox, szText, sizeof szText);
    szText[sizeof szText - 1] = '\0';
    DialogCtrls[iSelCtrl].lValue = static_cast<int>(strtol(szText, nullptr, 10));
}

void X2Camera::refreshControlVal(X2GUIExchangeInterface* dx, _EKR_CONTROL_CAPS caps, int index)
{
    const int iShown = DialogCtrls[index].lValue; // before the value box is stored
    storeValueBox(dx);
    iSelCtrl = index;
    dx->setPropertyDouble(kValueBox, "maximum", static_cast<double>(caps.lMax));
    dx->setPropertyDouble(kValueBox, "minimum", static_cast<double>(caps.lMin));
    dx->setPropertyDouble(kValueBox, "singleStep", 1.0);
    dx->setPropertyDouble(kValueBox, "value", static_cast<double>(iShown));
    char szText[sizeof caps.szDesc + 64];
    snprintf(szText, sizeof szText, "%.*s ,Scale: [%d, %d]", static_cast<int>(sizeof caps.szDesc), caps.szDesc,
             static_cast<int>(caps.lMin), static_cast<int>(caps.lMax));
    dx->setText(kRangeLabel, szText);
}
