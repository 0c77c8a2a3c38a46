// Tables of cases over the editions of the frame-buffer families, run on as
// few simulated cameras as possible: a case runs on the camera that the case
// before it used when both name the same edition and host, and every case
// sets what it depends on itself. Tests parametrised by family run for every
// family of the skeleton's list (kFrameBufferFamilies, FrameBufferFamilies.h);
// a family with no case in a test's table skips that test (family 807 has its
// own tests, Capture807Test.cpp and Timing807Test.cpp).
#ifndef EKR_TESTS_FAMILYCASES_H
#define EKR_TESTS_FAMILYCASES_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "FrameBufferFixture.h"
#include "framebuffer/families/FrameBufferFamilies.h"
#include "TestUtil.h"

// The names of the families of the frame-buffer skeleton's table ("807",
// "809", ...), for tests parametrised by family.
inline std::vector<const char*> FrameBufferFamilyNames()
{
    std::vector<const char*> v;
    for (const FrameBufferFamilyEditions& f : kFrameBufferFamilies)
        v.push_back(f.pFamily->pszName);
    return v;
}

// Whether an edition class ("CCameraS809MC") belongs to a family ("809"), by
// the family's records.
inline bool InFamily(const char* pszClass, const char* pszFamily)
{
    const FrameBufferFamily* pFamily = nullptr;
    return FindFrameBufferEdition(pszClass, &pFamily) && std::strcmp(pFamily->pszName, pszFamily) == 0;
}

class FamilyCaseTest : public FrameBufferTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Runs body on every case of the table that belongs to the test's family,
    // on the case's edition (on a USB 3 host unless the case says otherwise).
    // A family without a case in the table skips the test.
    template <class Case, size_t N, class Body>
    void RunCases(const Case (&cases)[N], Body body)
    {
        bool bAny = false;
        for (const Case& c : cases) {
            if (!InFamily(c.pszClass, GetParam()))
                continue;
            bAny = true;
            SCOPED_TRACE(c.pszName);
            ASSERT_TRUE(Use(c.pszClass, Usb3(c)));
            body(c);
        }
        if (!bAny)
            GTEST_SKIP() << "no case of family " << GetParam() << " in this table";
    }

    // Hardware bin, high speed and format, each set whatever it was before.
    // The modes are switched over the same region unbinned, which takes any
    // mode, so that the previous case's region cannot refuse them.
    void SetReadout(bool bHardBin, bool bHighSpeed, int iWidth, int iHeight, int iBin, EKR_IMG_TYPE eType)
    {
        SetFormat(iWidth * iBin, iHeight * iBin, 1, eType);
        SetControl(EKR_HARDWARE_BIN, bHardBin ? 1 : 0);
        SetControl(EKR_HIGH_SPEED_MODE, bHighSpeed ? 1 : 0);
        SetFormat(iWidth, iHeight, iBin, eType);
    }

private:
    template <class Case>
    static auto Usb3(const Case& c) -> decltype(c.bUsb3)
    {
        return c.bUsb3;
    }
    static bool Usb3(...) { return true; }
};

// Test names of a family ("F809").
inline std::string FamilyTestName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string("F") + info.param;
}

#define EKR_INSTANTIATE_FOR_FAMILIES(SUITE)                                                                     \
    INSTANTIATE_TEST_SUITE_P(FrameBuffer, SUITE, ::testing::ValuesIn(FrameBufferFamilyNames()), FamilyTestName)

// Instantiates a suite parametrised by a table of cases that name an edition
// class, each test named after its edition ("809MC_Pro"); the sanitizer
// build's run takes the cases of one edition per family (CasesToDrive).
#define EKR_INSTANTIATE_FOR_EDITIONS(SUITE, CASES)                                                              \
    INSTANTIATE_TEST_SUITE_P(Editions, SUITE, ::testing::ValuesIn(CasesToDrive(CASES)),                         \
                             [](const auto& info) { return std::string(info.param.pszClass + 8); })

#endif // EKR_TESTS_FAMILYCASES_H
