/*
 * Opens a settings file's key, copies the named value into a fixed local buffer and returns its
 * bytes, or an empty string when either lookup fails.
 */
#include "StoredSettings.h"

#include "XMLconfig.h"

std::string StoredSettingBytes(const char* pszFile, const char* pszKey, const char* pszName)
{
    xmlHandle h;
    if (!XMLOpenKey(pszFile, pszKey, &h))
        return {};
    unsigned char buf[512];
    int iType = 0, iLength = 0;
    std::string str;
    if (XMLQueryValueEx(h, pszName, nullptr, &iType, buf, sizeof buf, &iLength))
        str.assign(reinterpret_cast<char*>(buf), static_cast<size_t>(iLength));
    XMLCloseKey(&h);
    return str;
}
