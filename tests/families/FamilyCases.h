// Tables of cases over the editions of set A, run on as few simulated cameras
// as possible: a case runs on the camera that the case before it used when
// both name the same edition and host, and every case sets what it depends
// on itself.
#ifndef EKR_TESTS_FAMILYCASES_H
#define EKR_TESTS_FAMILYCASES_H

#include <cstring>
#include <string>

#include "FrameBufferFixture.h"

// The families of this directory, for tests parametrised by family.
inline const char* const kSetAFamilies[] = {"809", "831", "848", "811"};

// Whether an edition class ("CCameraS809MC") belongs to a family ("809").
inline bool InFamily(const char* pszClass, const char* pszFamily)
{
    return std::strncmp(pszClass + 8, pszFamily, 3) == 0;
}

class FamilyCaseTest : public FrameBufferTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Opens the edition on a USB 3 or USB 2 host port unless the camera of the
    // case before is that one; false when it cannot be opened.
    bool Use(const char* pszClass, bool bUsb3 = true)
    {
        if (iId >= 0 && strClass == pszClass && bUsb3Host == bUsb3)
            return true;
        if (iId >= 0)
            EKRCloseCamera(iId);
        strClass = pszClass;
        bUsb3Host = bUsb3;
        return OpenEdition(pszClass, bUsb3) >= 0;
    }

    // Hardware bin, high speed and format, each set whatever it was before.
    void SetReadout(bool bHardBin, bool bHighSpeed, int iWidth, int iHeight, int iBin, EKR_IMG_TYPE eType)
    {
        SetControl(EKR_HARDWARE_BIN, bHardBin ? 1 : 0);
        SetControl(EKR_HIGH_SPEED_MODE, bHighSpeed ? 1 : 0);
        SetFormat(iWidth, iHeight, iBin, eType);
    }

private:
    std::string strClass;
    bool bUsb3Host = true;
};

#define EKR_INSTANTIATE_FOR_FAMILIES(SUITE)                                                                     \
    INSTANTIATE_TEST_SUITE_P(SetA, SUITE, ::testing::ValuesIn(kSetAFamilies),                                   \
                             [](const ::testing::TestParamInfo<const char*>& info) {                            \
                                 return std::string("F") + info.param;                                          \
                             })

#endif // EKR_TESTS_FAMILYCASES_H
