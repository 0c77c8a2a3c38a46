/*
 * ekr_example: a small program that drives a camera through the public
 * interface of libEKRCamera2 (EKRCamera2.h) and nothing else.
 *
 * It lists the attached cameras with their properties, opens the first one (or
 * the one chosen by camera ID), prints its controls, captures a number of video
 * frames and one single exposure at the chosen region, bin and format, reports
 * the frame rate and the dropped frames, and writes the last image to a
 * PGM file (RAW8, Y8, RAW16) or PPM file (RGB24).
 *
 *   ekr_example [--id N] [--frames N] [--width W] [--height H] [--x X] [--y Y]
 *               [--bin B] [--format raw8|raw16|rgb24|y8] [--exposure US]
 *               [--gain G] [--output FILE] [--list]
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "EKRCamera2.h"

/* Set by Ctrl-C: the capture ends early and the camera is closed cleanly. */
static volatile sig_atomic_t g_bStop = 0;

/* Setting a sig_atomic_t flag is all that is done here, because stdio and most library calls are
   not allowed in a signal handler. The capture loops and SleepMs poll the flag, and the normal
   return path then stops the capture and closes the camera. */
static void OnSignal(int iSignal)
{
    (void)iSignal;
    g_bStop = 1;
}

/* Filled by ParseOptions and read-only afterwards. The "not given" values 0 and -1 lie outside the
   ranges ParseOptions accepts for their options, so a typed value cannot be mistaken for a missing
   one. */
struct Options {
    int iId;          /* camera ID, -1: the first camera listed */
    int iFrames;      /* video frames to capture */
    int iWidth;       /* region in output pixels, 0: the full sensor at the bin */
    int iHeight;
    int iStartX;      /* start in binned pixels, -1: centred */
    int iStartY;
    int iBin;
    EKR_IMG_TYPE eFormat;
    long lExposureUs; /* -1: the camera's own */
    long lGain;       /* -1: the camera's own */
    const char* pszOutput;
    int bListOnly;
};

/* The result code is the index into the table, so the names must stay in the numeric order of the
   codes in EKRCamera2.h. A code outside the table gets a fixed text instead of an out-of-range
   read. */
static const char* ErrorName(int iCode)
{
    static const char* const apszNames[] = {
        "EKR_OK", "EKR_ERROR_BAD_INDEX", "EKR_ERROR_BAD_ID", "EKR_ERROR_BAD_CONTROL",
        "EKR_ERROR_NOT_OPEN", "EKR_ERROR_OPEN_FAILED", "EKR_ERROR_BAD_PATH", "EKR_ERROR_BAD_FILE_FORMAT",
        "EKR_ERROR_BAD_SIZE", "EKR_ERROR_BAD_IMAGE_TYPE", "EKR_ERROR_BAD_START_POS", "EKR_ERROR_NO_IMAGE",
        "EKR_ERROR_CAPTURE_RUNNING", "EKR_ERROR_SMALL_BUFFER", "EKR_ERROR_VIDEO_RUNNING",
        "EKR_ERROR_EXPOSURE_RUNNING", "EKR_ERROR_FAILED", "EKR_ERROR_BAD_MODE", "EKR_ERROR_GPS_UNSUPPORTED",
        "EKR_ERROR_GPS_VERSION", "EKR_ERROR_GPS_REGISTER", "EKR_ERROR_GPS_LINE_RANGE", "EKR_ERROR_GPS_BAD_DATA",
    };
    if (iCode >= 0 && iCode < (int)(sizeof apszNames / sizeof apszNames[0]))
        return apszNames[iCode];
    return "unknown result";
}

static const char* FormatName(EKR_IMG_TYPE eType)
{
    switch (eType) {
    case EKR_IMG_RAW8: return "RAW8";
    case EKR_IMG_RGB24: return "RGB24";
    case EKR_IMG_RAW16: return "RAW16";
    case EKR_IMG_Y8: return "Y8";
    default: return "?";
    }
}

/* Run sizes the image buffer with this and WriteImage steps through it with the same number, so a
   new format must be added here before it is captured. Types not named count as one byte. */
static int BytesPerPixel(EKR_IMG_TYPE eType)
{
    return eType == EKR_IMG_RGB24 ? 3 : eType == EKR_IMG_RAW16 ? 2 : 1;
}

/* The monotonic clock is not moved by changes to the wall clock. Its zero point is arbitrary, so
   callers use differences or deadlines built from an earlier reading. */
static double Now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void SleepMs(int iMs)
{
    /* Splits the time because tv_nsec must stay below one second: 1250 ms become 1 s and 250000000
       ns. */
    struct timespec ts = {iMs / 1000, (long)(iMs % 1000) * 1000000L};
    /* When a signal interrupts it, nanosleep stores the remaining time back into ts, so the next
       round sleeps just the rest. A stop request ends the sleep early. */
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR && !g_bStop) {
    }
}

/* Reports a failed call; true when iCode is EKR_OK. */
static int Check(int iCode, const char* pszWhat)
{
    if (iCode == EKR_OK)
        return 1;
    fprintf(stderr, "ekr_example: %s failed: %s (%d)\n", pszWhat, ErrorName(iCode), iCode);
    return 0;
}

static void Usage(FILE* pOut)
{
    fprintf(pOut,
            "usage: ekr_example [options]\n"
            "  --id N          camera ID to open (default: the first camera listed)\n"
            "  --frames N      video frames to capture (default 30)\n"
            "  --width W       region width in output pixels (default: the full sensor at the bin)\n"
            "  --height H      region height in output pixels\n"
            "  --x X, --y Y    region start in output pixels (default: centred)\n"
            "  --bin B         bin (default 1)\n"
            "  --format F      raw8, raw16, rgb24 or y8 (default raw8)\n"
            "  --exposure US   exposure in microseconds (default: the camera's)\n"
            "  --gain G        gain (default: the camera's)\n"
            "  --output FILE   image file (default ekr_image.pgm, ekr_image.ppm for rgb24)\n"
            "  --list          list the cameras and exit\n");
}

/* Parses a whole decimal number into *plValue; false on anything else. */
static int ParseLong(const char* pszText, long* plValue)
{
    char* pszEnd = NULL;
    /* strtol reports overflow through errno and does not clear it on success, so an old value
       would look like a failure. */
    errno = 0;
    long lValue = strtol(pszText, &pszEnd, 10);
    /* pszEnd equals pszText when there were no digits, as for an empty text, and points at the
       leftover for something like "10x". A sign is accepted here; the range check in ParseOptions
       refuses negative numbers. */
    if (errno != 0 || pszEnd == pszText || *pszEnd != '\0')
        return 0;
    *plValue = lValue;
    return 1;
}

/* Sets the defaults first, then lets the arguments overwrite them, so a repeated option keeps its
   last value. Returns 0 after printing the reason, and main adds the usage text; --help leaves the
   program from here. */
static int ParseOptions(int argc, char** argv, struct Options* pOpt)
{
    pOpt->iId = -1;
    pOpt->iFrames = 30;
    pOpt->iWidth = pOpt->iHeight = 0;
    pOpt->iStartX = pOpt->iStartY = -1;
    pOpt->iBin = 1;
    pOpt->eFormat = EKR_IMG_RAW8;
    pOpt->lExposureUs = -1;
    pOpt->lGain = -1;
    pOpt->pszOutput = NULL;
    pOpt->bListOnly = 0;

    /* The position of an entry is the case number in the switch below, so entries and cases must
       be changed together. The upper limits also fit an int, which makes the casts there lossless. */
    static const struct {
        const char* pszName;
        long lMin, lMax;
    } aNumeric[] = {
        {"--id", 0, 255}, {"--frames", 0, 1000000}, {"--width", 1, 100000}, {"--height", 1, 100000},
        {"--x", 0, 100000}, {"--y", 0, 100000}, {"--bin", 1, 16}, {"--exposure", 1, 2000000000L},
        {"--gain", 0, 100000},
    };
    for (int i = 1; i < argc; i++) {
        const char* pszArg = argv[i];
        if (strcmp(pszArg, "--help") == 0 || strcmp(pszArg, "-h") == 0) {
            Usage(stdout);
            exit(0);
        }
        if (strcmp(pszArg, "--list") == 0) {
            pOpt->bListOnly = 1;
            continue;
        }
        /* Options without a value have been handled above, so from here on an argument must be
           followed by one. */
        if (i + 1 >= argc) {
            fprintf(stderr, "ekr_example: %s needs a value\n", pszArg);
            return 0;
        }
        /* Advancing i consumes the value, so it is not looked at as an option: "--output --list"
           names a file "--list". */
        const char* pszValue = argv[++i];
        if (strcmp(pszArg, "--output") == 0) {
            pOpt->pszOutput = pszValue;
            continue;
        }
        if (strcmp(pszArg, "--format") == 0) {
            static const struct {
                const char* pszName;
                EKR_IMG_TYPE eType;
            } aFormats[] = {{"raw8", EKR_IMG_RAW8}, {"raw16", EKR_IMG_RAW16}, {"rgb24", EKR_IMG_RGB24}, {"y8", EKR_IMG_Y8}};
            int bFound = 0;
            for (size_t k = 0; k < sizeof aFormats / sizeof aFormats[0]; k++) {
                if (strcmp(pszValue, aFormats[k].pszName) == 0) {
                    pOpt->eFormat = aFormats[k].eType;
                    bFound = 1;
                }
            }
            if (!bFound) {
                fprintf(stderr, "ekr_example: unknown format %s\n", pszValue);
                return 0;
            }
            continue;
        }
        size_t k = 0;
        while (k < sizeof aNumeric / sizeof aNumeric[0] && strcmp(pszArg, aNumeric[k].pszName) != 0)
            k++;
        /* The search stops at the table size when no name matched. This must be tested before
           aNumeric[k] is read. */
        if (k == sizeof aNumeric / sizeof aNumeric[0]) {
            fprintf(stderr, "ekr_example: unknown option %s\n", pszArg);
            return 0;
        }
        long lValue = 0;
        if (!ParseLong(pszValue, &lValue) || lValue < aNumeric[k].lMin || lValue > aNumeric[k].lMax) {
            fprintf(stderr, "ekr_example: %s takes a number from %ld to %ld\n", pszArg, aNumeric[k].lMin,
                    aNumeric[k].lMax);
            return 0;
        }
        switch (k) {
        case 0: pOpt->iId = (int)lValue; break;
        case 1: pOpt->iFrames = (int)lValue; break;
        case 2: pOpt->iWidth = (int)lValue; break;
        case 3: pOpt->iHeight = (int)lValue; break;
        case 4: pOpt->iStartX = (int)lValue; break;
        case 5: pOpt->iStartY = (int)lValue; break;
        case 6: pOpt->iBin = (int)lValue; break;
        case 7: pOpt->lExposureUs = lValue; break;
        /* Index 8, --gain, is the one value of k left here. */
        default: pOpt->lGain = lValue; break;
        }
    }
    /* The default name depends on the format, which may come anywhere on the command line, so it
       is chosen after the loop. */
    if (!pOpt->pszOutput)
        pOpt->pszOutput = pOpt->eFormat == EKR_IMG_RGB24 ? "ekr_image.ppm" : "ekr_image.pgm";
    return 1;
}

static void PrintCamera(int iIndex, const _EKR_CAMERA_INFO* pInfo)
{
    static const char* const apszBayer[] = {"RGGB", "BGGR", "GRBG", "GBRG"};
    printf("  [%d] camera ID %d: %s\n", iIndex, pInfo->iCameraID, pInfo->szName);
    printf("      %d x %d pixels of %.2f um, %s", pInfo->iMaxWidth, pInfo->iMaxHeight, pInfo->dPixelUm,
           pInfo->bColor ? "colour" : "mono");
    /* The cast turns a negative pattern into a large number, so one comparison guards both ends of
       the table. */
    if (pInfo->bColor && (unsigned)pInfo->iBayerPattern < 4)
        printf(" (%s)", apszBayer[pInfo->iBayerPattern]);
    printf(", %d-bit, %.2f e-/ADU\n", pInfo->iADCBits, pInfo->fElectronsPerADU);
    printf("      bins");
    /* The list ends at a zero entry or, when full, after 16 bins. The formats below work the same
       way with EKR_IMG_LIST_END and 8 entries. */
    for (int i = 0; i < 16 && pInfo->aiBins[i] != 0; i++)
        printf(" %d", pInfo->aiBins[i]);
    printf("; formats");
    for (int i = 0; i < 8 && pInfo->aiImageTypes[i] != EKR_IMG_LIST_END; i++)
        printf(" %s", FormatName(pInfo->aiImageTypes[i]));
    printf("\n      %s camera on a %s port%s%s%s\n", pInfo->bDeviceUSB3 ? "USB 3" : "USB 2.0",
           pInfo->bHostUSB3 ? "USB 3" : "USB 2.0", pInfo->bCooler ? ", cooler" : "",
           pInfo->bGuidePort ? ", guide port" : "", pInfo->bTriggerCapable ? ", trigger input" : "");
}

/* Lists the cameras; returns their number (0 when none). The camera ID of the
 * first one, or of the one with iWantedId, goes to *piChosen (-1 when absent). */
static int ListCameras(int iWantedId, int* piChosen, _EKR_CAMERA_INFO* pChosenInfo)
{
    int iCount = EKRGetNumOfConnectedCameras();
    printf("%d camera(s) found\n", iCount);
    *piChosen = -1;
    for (int i = 0; i < iCount; i++) {
        _EKR_CAMERA_INFO info;
        /* Cleared because the ID is printed even when the property call fails. */
        memset(&info, 0, sizeof info);
        int iCode = EKRGetCameraProperty(&info, i);
        if (iCode != EKR_OK) {
            printf("  [%d] camera ID %d: properties not readable: %s\n", i, info.iCameraID, ErrorName(iCode));
            /* A camera whose properties cannot be read is listed but cannot be chosen, though it
               still counts in the returned number. main therefore checks the chosen ID as well as
               the count. */
            continue;
        }
        PrintCamera(i, &info);
        /* The test for a negative *piChosen keeps the first match. With cameras 3 and 5 attached,
           no wish picks 3, a wish for 5 picks 5, and a wish for 7 leaves -1 and *pChosenInfo
           untouched. */
        if (*piChosen < 0 && (iWantedId < 0 || info.iCameraID == iWantedId)) {
            *piChosen = info.iCameraID;
            *pChosenInfo = info;
        }
    }
    return iCount;
}

/* Purely informative: a control whose description cannot be read is left out, one whose value
   cannot be read shows the error name in its place, and the run goes on either way. */
static void PrintControls(int iId)
{
    int iCount = 0;
    if (!Check(EKRGetNumOfControls(iId, &iCount), "EKRGetNumOfControls"))
        return;
    printf("Controls:\n");
    for (int i = 0; i < iCount; i++) {
        _EKR_CONTROL_CAPS caps;
        memset(&caps, 0, sizeof caps);
        if (EKRGetControlCaps(iId, i, &caps) != EKR_OK)
            continue;
        long lValue = 0;
        EKR_BOOL bAuto = EKR_FALSE;
        /* The loop index is a position in the camera's list of controls; the value has to be asked
           for by the control's own identifier from caps. */
        int iCode = EKRGetControlValue(iId, caps.eControl, &lValue, &bAuto);
        char szValue[32];
        if (iCode == EKR_OK)
            snprintf(szValue, sizeof szValue, "%ld%s", lValue, bAuto ? " (auto)" : "");
        else
            snprintf(szValue, sizeof szValue, "(%s)", ErrorName(iCode));
        printf("  %-24s %-16s range %ld..%ld, default %ld%s%s\n", caps.szName, szValue, caps.lMin, caps.lMax,
               caps.lDefault, caps.bAutoCapable ? ", auto" : "", caps.bSettable ? "" : ", read only");
    }
}

/* Writes the image as binary PGM (one channel) or PPM (RGB24, which the
 * library delivers as blue, green, red). 16-bit samples arrive little-endian
 * and are written big-endian, as the format wants. */
static int WriteImage(const char* pszPath, const unsigned char* pImage, int iWidth, int iHeight, EKR_IMG_TYPE eType)
{
    FILE* pFile = fopen(pszPath, "wb");
    if (!pFile) {
        fprintf(stderr, "ekr_example: cannot write %s: %s\n", pszPath, strerror(errno));
        return 0;
    }
    /* Widened before the multiplication so that the product is not formed in int. */
    const size_t szPixels = (size_t)iWidth * (size_t)iHeight;
    /* The maximum value in the header tells a reader the sample size: 65535 means two bytes per
       sample, 255 means one. */
    int bOk = fprintf(pFile, "%s\n%d %d\n%d\n", eType == EKR_IMG_RGB24 ? "P6" : "P5", iWidth, iHeight,
                      eType == EKR_IMG_RAW16 ? 65535 : 255) > 0;
    unsigned char aucRow[3 * 4096];
    const size_t szBpp = (size_t)BytesPerPixel(eType);
    /* Pixels that fit the 12288-byte buffer: 4096 for RGB24, 6144 for RAW16 and 12288 for the
       8-bit formats. An RGB24 image of 10000 pixels is thus written in pieces of 4096, 4096 and
       1808. The pieces need not match image rows. */
    const size_t szChunk = sizeof aucRow / szBpp;
    for (size_t p = 0; bOk && p < szPixels; p += szChunk) {
        size_t n = szPixels - p < szChunk ? szPixels - p : szChunk;
        const unsigned char* pSrc = pImage + p * szBpp;
        for (size_t k = 0; k < n; k++) {
            if (eType == EKR_IMG_RGB24) {
                /* Red and blue trade places in the copy, since PPM wants red first; the caller's
                   image stays as it was. */
                aucRow[3 * k] = pSrc[3 * k + 2];
                aucRow[3 * k + 1] = pSrc[3 * k + 1];
                aucRow[3 * k + 2] = pSrc[3 * k];
            } else if (eType == EKR_IMG_RAW16) {
                aucRow[2 * k] = pSrc[2 * k + 1];
                aucRow[2 * k + 1] = pSrc[2 * k];
            } else {
                aucRow[k] = pSrc[k];
            }
        }
        bOk = fwrite(aucRow, szBpp, n, pFile) == n;
    }
    /* fclose writes out what stdio still buffers, so a full disk may show up only here. It runs
       after a failed write too, to release the file. */
    if (fclose(pFile) != 0)
        bOk = 0;
    if (!bOk)
        fprintf(stderr, "ekr_example: writing %s failed\n", pszPath);
    return bOk;
}

/* Streams iFrames video frames into pImage; returns the frames received. */
static int CaptureVideo(int iId, int iFrames, unsigned char* pImage, long lBytes, long lExposureUs)
{
    if (!Check(EKRStartVideoCapture(iId), "EKRStartVideoCapture"))
        return 0;
    const int bTty = isatty(STDOUT_FILENO);
    /* Twice the exposure plus one second: 50000 us give 50 * 2 + 1000 = 1100 ms. Exposures under 1
       ms count as 0 and leave the plain second. */
    const int iWaitMs = (int)(lExposureUs / 1000) * 2 + 1000;
    /* Spacing of the progress lines when the output is not a terminal: 30 frames give a line for
       every third. Below 10 frames the step is 1, which also keeps the modulo below from dividing
       by zero. */
    const int iStep = iFrames >= 10 ? iFrames / 10 : 1;
    int iGot = 0, iMisses = 0, iDropped = 0;
    double dFirst = 0, dLast = 0;
    const double dStart = Now();
    while (iGot < iFrames && !g_bStop) {
        int iCode = EKRGetVideoData(iId, pImage, lBytes, iWaitMs);
        if (iCode != EKR_OK) {
            /* A wait without an image is tolerated twice in a row and the third ends the capture.
               Other errors end it at once, without touching the miss counter. */
            if (iCode != EKR_ERROR_NO_IMAGE || ++iMisses == 3) {
                fprintf(stderr, "\nekr_example: EKRGetVideoData failed: %s (%d)\n", ErrorName(iCode), iCode);
                break;
            }
            continue;
        }
        /* A received frame starts the count of consecutive misses afresh. */
        iMisses = 0;
        dLast = Now();
        if (iGot++ == 0)
            dFirst = dLast;
        if (bTty)
            printf("\r  frame %d/%d", iGot, iFrames);
        else if (iGot % iStep == 0 || iGot == iFrames)
            printf("  frame %d/%d\n", iGot, iFrames);
        /* The terminal line ends without a newline, so it would otherwise stay in the buffer. */
        fflush(stdout);
    }
    if (bTty)
        printf("\n");
    /* The dropped-frame count belongs to the running capture: read it before stopping. */
    Check(EKRGetDroppedFrames(iId, &iDropped), "EKRGetDroppedFrames");
    /* Reached after an error or an interrupt as well, so a started capture is stopped before the
       single exposure or the close. */
    Check(EKRStopVideoCapture(iId), "EKRStopVideoCapture");
    /* The rate counts the intervals between frames and leaves out the start-up time: 31 frames
       with 3.0 s from first to last are 30 / 3.0 = 10.0 per second. With fewer than two frames
       there is no interval to divide by. */
    if (iGot > 1)
        printf("  %d frames in %.2f s: %.1f frames per second (first frame after %.2f s), %d dropped\n", iGot,
               dLast - dStart, (iGot - 1) / (dLast - dFirst), dFirst - dStart, iDropped);
    else
        printf("  %d frame(s), %d dropped\n", iGot, iDropped);
    return iGot;
}

/* Takes one single exposure into pImage; true when it succeeded. */
static int CaptureExposure(int iId, unsigned char* pImage, long lBytes, long lExposureUs)
{
    const double dStart = Now();
    if (!Check(EKRStartExposure(iId, EKR_FALSE), "EKRStartExposure"))
        return 0;
    EKR_EXPOSURE_STATE eState = EKR_EXP_WORKING;
    /* Gives up 10 s after the exposure should have ended: for 2000000 us the limit is 12 s after
       the start. */
    const double dLimit = dStart + (double)lExposureUs / 1e6 + 10.0;
    while (eState == EKR_EXP_WORKING && !g_bStop && Now() < dLimit) {
        SleepMs(5);
        if (!Check(EKRGetExpStatus(iId, &eState), "EKRGetExpStatus"))
            return 0;
    }
    /* The state is still EKR_EXP_WORKING here when the deadline passed or a stop was requested;
       both are reported as not finished, and the exposure is stopped before returning. */
    if (eState != EKR_EXP_SUCCESS) {
        EKRStopExposure(iId);
        fprintf(stderr, "ekr_example: the exposure %s\n", eState == EKR_EXP_WORKING ? "did not finish" : "failed");
        return 0;
    }
    if (!Check(EKRGetDataAfterExp(iId, pImage, lBytes), "EKRGetDataAfterExp"))
        return 0;
    printf("  exposure of %ld us read after %.2f s\n", lExposureUs, Now() - dStart);
    return 1;
}

/* Sets the chosen controls and region and captures. Returns the exit status. */
static int Run(int iId, const _EKR_CAMERA_INFO* pInfo, const struct Options* pOpt)
{
    _EKR_ID sn;
    if (EKRGetSerialNumber(iId, &sn) == EKR_OK) {
        printf("  serial number ");
        for (int i = 0; i < 8; i++)
            printf("%02x", sn.abID[i]);
        printf("\n");
    }
    /* A refused exposure or gain is reported but does not end the run, because the exposure in
       force is read back below. Gain is tested with >= 0 since 0 is a gain one can ask for. */
    if (pOpt->lExposureUs > 0)
        Check(EKRSetControlValue(iId, EKR_EXPOSURE, pOpt->lExposureUs, EKR_FALSE), "setting the exposure");
    if (pOpt->lGain >= 0)
        Check(EKRSetControlValue(iId, EKR_GAIN, pOpt->lGain, EKR_FALSE), "setting the gain");
    PrintControls(iId);

    /* Region: the full sensor at the bin unless given, rounded down to what
     * every camera accepts (width a multiple of 8, height even). */
    int iWidth = pOpt->iWidth ? pOpt->iWidth : (pInfo->iMaxWidth / pOpt->iBin) & ~7;
    /* Clearing the low bit makes the height even: 1097 rows at bin 1 become 1096. For the width,
       1944 columns at bin 2 give 972 and then 968. Sizes given by the user are passed on
       unrounded, and a refusal ends the run. */
    int iHeight = pOpt->iHeight ? pOpt->iHeight : (pInfo->iMaxHeight / pOpt->iBin) & ~1;
    if (!Check(EKRSetROIFormat(iId, iWidth, iHeight, pOpt->iBin, pOpt->eFormat), "EKRSetROIFormat"))
        return 1;
    if (pOpt->iStartX >= 0 || pOpt->iStartY >= 0) {
        int iX = 0, iY = 0;
        /* When one coordinate is given, the other keeps the start the camera has now, so both are
           fetched before one is replaced. */
        EKRGetStartPos(iId, &iX, &iY);
        if (!Check(EKRSetStartPos(iId, pOpt->iStartX >= 0 ? pOpt->iStartX : iX, pOpt->iStartY >= 0 ? pOpt->iStartY : iY),
                   "EKRSetStartPos"))
            return 1;
    }
    int iBin = 0, iX = 0, iY = 0;
    EKR_IMG_TYPE eType = EKR_IMG_RAW8;
    /* From here on the size, bin and format are those the library reports, not those requested, so
       the buffer, the capture calls and the file header agree. */
    if (!Check(EKRGetROIFormat(iId, &iWidth, &iHeight, &iBin, &eType), "EKRGetROIFormat"))
        return 1;
    EKRGetStartPos(iId, &iX, &iY);
    long lExposureUs = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    /* With no --exposure this is the camera's own value. It sets the wait times of both captures. */
    EKRGetControlValue(iId, EKR_EXPOSURE, &lExposureUs, &bAuto);

    /* The cast makes the whole product long: 8000 x 6000 in RGB24 is 144000000 bytes. */
    const long lBytes = (long)iWidth * iHeight * BytesPerPixel(eType);
    unsigned char* pImage = calloc((size_t)lBytes, 1);
    if (!pImage) {
        fprintf(stderr, "ekr_example: no memory for a %ld-byte image\n", lBytes);
        return 1;
    }
    int iStatus = 1;
    int bHaveImage = 0;
    printf("Video: %d x %d at (%d, %d), bin %d, %s, exposure %ld us\n", iWidth, iHeight, iX, iY, iBin,
           FormatName(eType), lExposureUs);
    /* A video that stopped short counts as failed, so neither the exposure nor the file follows
       and the exit status stays 1. With --frames 0 the video is skipped and the exposure supplies
       the image. */
    if (pOpt->iFrames > 0)
        bHaveImage = CaptureVideo(iId, pOpt->iFrames, pImage, lBytes, lExposureUs) == pOpt->iFrames;
    else
        bHaveImage = 1;
    if (bHaveImage && !g_bStop) {
        printf("Single exposure:\n");
        /* Reuses the video buffer, so the file shows the single exposure and not the last video
           frame. */
        bHaveImage = CaptureExposure(iId, pImage, lBytes, lExposureUs);
    }
    if (bHaveImage && !g_bStop && WriteImage(pOpt->pszOutput, pImage, iWidth, iHeight, eType)) {
        printf("Image written to %s (%d x %d, %s)\n", pOpt->pszOutput, iWidth, iHeight, FormatName(eType));
        iStatus = 0;
    }
    if (g_bStop)
        fprintf(stderr, "ekr_example: interrupted\n");
    free(pImage);
    return iStatus;
}

/* Exit status: 0 for a written image, a plain listing or --help, 1 for a camera, capture or file
   failure or an interrupt, 2 for bad options. */
int main(int argc, char** argv)
{
    struct Options opt;
    if (!ParseOptions(argc, argv, &opt)) {
        Usage(stderr);
        return 2;
    }
    struct sigaction sa;
    /* Zero flags leave out SA_RESTART, so a signal can cut a blocking system call short instead of
       having it resumed. */
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGTERM, &sa, NULL);

    printf("EKRCamera2 library %s\n", EKRGetSDKVersion());
    int iId = -1;
    _EKR_CAMERA_INFO info;
    memset(&info, 0, sizeof info);
    if (ListCameras(opt.iId, &iId, &info) == 0) {
        fprintf(stderr, "ekr_example: no camera found\n");
        /* Finding nothing is a valid answer to --list but a failure for a capture. */
        return opt.bListOnly ? 0 : 1;
    }
    if (opt.bListOnly)
        return 0;
    if (iId < 0) {
        if (opt.iId >= 0)
            fprintf(stderr, "ekr_example: no usable camera with ID %d\n", opt.iId);
        else
            fprintf(stderr, "ekr_example: no camera could be opened\n");
        return 1;
    }

    printf("Opening camera ID %d: %s\n", iId, info.szName);
    if (!Check(EKROpenCamera(iId), "EKROpenCamera"))
        return 1;
    /* Stays 1 when the initialisation fails. The close below runs in that case too, since it pairs
       with the successful open, and its own failure is reported without changing the status. */
    int iStatus = 1;
    if (Check(EKRInitCamera(iId), "EKRInitCamera"))
        iStatus = Run(iId, &info, &opt);
    Check(EKRCloseCamera(iId), "EKRCloseCamera");
    return iStatus;
}
