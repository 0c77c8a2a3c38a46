// IMAGE_TYPE: the output format that the camera classes receive in SetResolution
// and convert each frame to in GetImage. The public interface selects only
// IMAGE_8BIT, IMAGE_RGB24 and IMAGE_RAW16 (RAW8 and Y8 are both IMAGE_8BIT, told
// apart by the camera's raw-output flag).
#ifndef EKR_IMAGETYPE_H
#define EKR_IMAGETYPE_H

enum IMAGE_TYPE {
    IMAGE_8BIT = 0,   // one byte a pixel: the raw mosaic (RAW8) or luminance (Y8)
    IMAGE_RGB24 = 1,  // three bytes a pixel, in the order blue, green, red
    IMAGE_YUV422 = 2, // packed YUV 4:2:2, two pixels in four bytes
    IMAGE_GREY32 = 3, // one 32-bit word per 16-bit sample
    IMAGE_RAW16 = 4   // two bytes a pixel, the raw 16-bit sample (little-endian)
};

#endif // EKR_IMAGETYPE_H
