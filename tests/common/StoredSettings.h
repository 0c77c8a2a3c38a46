// What the library's settings store holds in a settings file of ~/.KPL, read
// through the store itself (the tests that link the library's objects).
#ifndef EKR_TESTS_STOREDSETTINGS_H
#define EKR_TESTS_STOREDSETTINGS_H

#include <string>

// The bytes stored under a value of a key, empty when the value is missing.
std::string StoredSettingBytes(const char* pszFile, const char* pszKey, const char* pszName);

#endif
