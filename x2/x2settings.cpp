/*
 * The driver's settings file "X2EKRconfig.xml" in the library's settings
 * store:
 *
 *   camera_settings\<model>     one key per camera model (the camera name cut
 *                               before its first "("): "ImageType" and the
 *                               shown controls, each a 4-byte integer (type 4)
 *                               named after the control, the control number
 *                               as its attribute
 *   app_setting\camera_chooser  "imager_cam" and "guider_cam": the name of the
 *                               camera last linked for that chip (type 3) with
 *                               its camera ID as the attribute
 *
 * Every operation opens, uses and closes the file by itself. A stored value
 * is taken only when it fits the field it is read into.
 */
#include <string.h>

#include <string>

#include "XMLconfig.h"
#include "x2camera.h"

namespace {

const char kSettingsFile[] = "X2EKRconfig.xml";

// Opens the key, or creates it when it does not exist yet.
bool OpenOrCreate(const char* key, xmlHandle* h)
{
    return XMLOpenKey(kSettingsFile, key, h) || XMLCreateKey(kSettingsFile, key, h, nullptr);
}

std::string AppSettingKey(const char* section)
{
    return std::string("app_setting\\") + section;
}

// A control's name, which need not be terminated within its field.
std::string ControlName(const _EKR_CONTROL_CAPS& caps)
{
    return std::string(caps.szName, strnlen(caps.szName, sizeof caps.szName));
}

} // namespace

bool X2Camera::strSplit(const char* begin, const char* end, char* text)
{
    const size_t szLen = strlen(text);
    size_t szStart = 0;
    if (begin) {
        const char* p = strstr(text, begin);
        if (!p)
            return false;
        szStart = static_cast<size_t>(p - text) + strlen(begin);
    }
    if (szStart >= szLen)
        return false;
    size_t szStop = szLen;
    if (end) {
        const char* p = strstr(text + szStart, end);
        if (!p)
            return false;
        szStop = static_cast<size_t>(p - text);
    }
    if (szStop <= szStart)
        return false;
    memmove(text, text + szStart, szStop - szStart);
    text[szStop - szStart] = '\0';
    return true;
}

std::string X2Camera::cameraSectionKey(const _EKR_CAMERA_INFO& info)
{
    char szModel[sizeof info.szName + 1] = {0};
    memcpy(szModel, info.szName, strnlen(info.szName, sizeof info.szName));
    strSplit(nullptr, "(", szModel);
    return std::string("camera_settings\\") + szModel;
}

void X2Camera::saveXMLSetting(_EKR_CAMERA_INFO info)
{
    xmlHandle h = {nullptr, nullptr};
    if (!OpenOrCreate(cameraSectionKey(info).c_str(), &h))
        return;
    XMLSetInt(h, "ImageType", iImgType);
    for (int i = 0; i < iShownCtrlNum; i++) {
        const int iControl = SavedCtrls[i].Caps.eControl;
        XMLSetInt(h, ControlName(SavedCtrls[i].Caps).c_str(), SavedCtrls[i].lValue, &iControl);
    }
    XMLCloseKey(&h);
}

bool X2Camera::loadXMLSetting(_EKR_CAMERA_INFO info)
{
    xmlHandle h = {nullptr, nullptr};
    if (!XMLOpenKey(kSettingsFile, cameraSectionKey(info).c_str(), &h))
        return false;
    XMLQueryInt(h, "ImageType", &iImgType);
    int iNum = 0;
    if (EKRGetNumOfControls(info.iCameraID, &iNum) == EKR_OK) {
        iShownCtrlNum = 0;
        for (int i = 0; i < iNum && iShownCtrlNum < kMaxShownCtrls; i++) {
            ShownCtrl& entry = SavedCtrls[iShownCtrlNum];
            if (EKRGetControlCaps(info.iCameraID, i, &entry.Caps) == EKR_OK && isShow(entry.Caps.eControl) &&
                XMLQueryInt(h, ControlName(entry.Caps).c_str(), &entry.lValue))
                iShownCtrlNum++;
        }
    }
    XMLCloseKey(&h);
    return true;
}

void X2Camera::saveXMLAppSetting(const char* section, const char* valueName, const char* text, const int* attr)
{
    xmlHandle h = {nullptr, nullptr};
    if (!OpenOrCreate(AppSettingKey(section).c_str(), &h))
        return;
    XMLSetValueEx(h, valueName, attr, XML_TYPE_BYTES, reinterpret_cast<const unsigned char*>(text),
                  static_cast<int>(strlen(text)));
    XMLCloseKey(&h);
}

bool X2Camera::loadXMLAppSetting(const char* section, const char* valueName, unsigned char* buf, int bufSize,
                                 int* attr)
{
    xmlHandle h = {nullptr, nullptr};
    if (bufSize < 1 || !XMLOpenKey(kSettingsFile, AppSettingKey(section).c_str(), &h))
        return false;
    int iAttr = *attr, iType = 0, iLength = 0;
    const bool bRead = XMLQueryValueEx(h, valueName, &iAttr, &iType, buf, bufSize - 1, &iLength);
    XMLCloseKey(&h);
    if (!bRead)
        return false;
    buf[iLength] = '\0';
    *attr = iAttr;
    return true;
}
