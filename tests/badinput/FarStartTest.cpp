// Region starts far off the sensor (the ends of int, negative, past the right
// and bottom edges) on a camera class of every skeleton, and of every family
// that places the window's start by code of its own, at bins 1, 2 and the
// largest: each start is taken, and the start read back puts the region on
// the sensor: a start below zero at zero, a start past an edge where a start
// at that edge goes, which ends the region at the edge (within the sensor's
// start step, at most 16 sensor pixels). A frame still streams after the
// farthest start.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "EKRCamera2.h"
#include "ModelFixture.h"

namespace {

const char* const kFarStartClasses[] = {
    "CCameraS807MC",      // frame buffer
    "CCameraS801MC",      // frame buffer, its sensor's own window
    "CCameraS812MC",      // frame buffer, cooled window
    "CCameraS827MC",      // frame buffer, start pulled back before it is rounded
    "CCameraS830MC_Pro",  // standby
    "CCameraS824MC_Pro",  // standby, start column in steps of 16
    "CCameraS804MC",      // large sensor
    "CCameraS832MM",      // small sensor
    "CCameraS813MC",      // older FPGA
    "CCameraS829MC",      // older FPGA, start as the FPGA's blanking
    "CCameraS803MC",      // PYTHON sensor
    "CCameraS853MC",      // camera registers
    "CCameraS822MC",      // byte registers
    "CCameraS808MM_Mini", // byte registers, no FPGA
    "CCameraS833MM",      // analog front end
    "CCameraS818MC_S",    // direct registers
    "CCameraS854MC",      // synchronous USB 2.0
};

constexpr int kFarWidth = 256, kFarHeight = 64;
// The largest start step of any camera, sensor pixels.
constexpr int kLargestStep = 16;

// What a start reads back as, per axis: zero, where a start at the sensor's
// edge goes, or where the start 10 goes.
enum Expect { kZero, kEdge, kTen };

class FarStartTest : public ModelTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Sets the start; the start read back.
    std::pair<int, int> StartOf(int iX, int iY)
    {
        EXPECT_EQ(EKRSetStartPos(iId, iX, iY), EKR_OK) << iX << ", " << iY;
        std::pair<int, int> start{-1, -1};
        EXPECT_EQ(EKRGetStartPos(iId, &start.first, &start.second), EKR_OK);
        return start;
    }
};

TEST_P(FarStartTest, FarStartsPutTheRegionOnTheSensor)
{
    ASSERT_GE(OpenClass(GetParam()), 0);
    _EKR_CAMERA_INFO info;
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    const int* const pBins = info.aiBins;
    const int* const pBinsEnd = std::find(pBins, pBins + 16, 0);
    std::vector<int> vBins = {1};
    if (std::find(pBins, pBinsEnd, 2) != pBinsEnd)
        vBins.push_back(2);
    const int iLargestBin = *std::max_element(pBins, pBinsEnd);
    if (iLargestBin > 2)
        vBins.push_back(iLargestBin);
    for (int iBin : vBins) {
        SCOPED_TRACE("bin " + std::to_string(iBin));
        SetFormat(kFarWidth, kFarHeight, iBin, EKR_IMG_RAW8);
        if (HasFatalFailure())
            return;
        // The sensor in binned pixels; where a start at its right and bottom
        // edges goes: a region ending at the edges, within a step.
        const int iMaxX = info.iMaxWidth / iBin, iMaxY = info.iMaxHeight / iBin;
        const std::pair<int, int> edge = StartOf(iMaxX, iMaxY), ten = StartOf(10, 10);
        EXPECT_LE(iBin * (edge.first + kFarWidth), info.iMaxWidth);
        EXPECT_LE(iBin * (edge.second + kFarHeight), info.iMaxHeight);
        EXPECT_GT(iBin * (edge.first + kFarWidth) + kLargestStep + iBin, info.iMaxWidth);
        EXPECT_GT(iBin * (edge.second + kFarHeight) + kLargestStep + iBin, info.iMaxHeight);
        struct Case {
            const char* pszName;
            int iX, iY;
            Expect eX, eY;
        };
        const Case aCases[] = {
            {"INT_MAX", INT_MAX, INT_MAX, kEdge, kEdge},
            {"INT_MAX - 100", INT_MAX - 100, INT_MAX - 100, kEdge, kEdge},
            {"INT_MAX - 100, 10", INT_MAX - 100, 10, kEdge, kTen},
            {"10, INT_MAX - 100", 10, INT_MAX - 100, kTen, kEdge},
            {"INT_MAX / bin", INT_MAX / iBin, INT_MAX / iBin, kEdge, kEdge},
            {"INT_MIN", INT_MIN, INT_MIN, kZero, kZero},
            {"-1", -1, -1, kZero, kZero},
            {"INT_MIN, INT_MAX", INT_MIN, INT_MAX, kZero, kEdge},
            {"INT_MAX, -1", INT_MAX, -1, kEdge, kZero},
            {"one past the right and bottom edges", iMaxX + 1, iMaxY + 1, kEdge, kEdge},
        };
        const auto expected = [&](Expect e, bool bX) {
            return e == kZero ? 0 : e == kEdge ? (bX ? edge.first : edge.second) : (bX ? ten.first : ten.second);
        };
        for (const Case& c : aCases) {
            SCOPED_TRACE(c.pszName);
            const std::pair<int, int> start = StartOf(c.iX, c.iY);
            EXPECT_EQ(start.first, expected(c.eX, true));
            EXPECT_EQ(start.second, expected(c.eY, false));
        }
    }
    // After the farthest start a frame of the region still streams.
    StartOf(INT_MAX, INT_MAX);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_EQ(ReadVideo().size(), static_cast<size_t>(ImageBytes()));
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

INSTANTIATE_TEST_SUITE_P(EverySkeleton, FarStartTest, ::testing::ValuesIn(kFarStartClasses),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param + 7); // without "CCamera"
                         });

} // namespace
