// CCameraBase: the time stamp overlay of a delivered image. The drawing (text,
// font, colour from the brightness under the text, clipping to the image) is
// the image algorithms' DrawTimeMark.
#include "CameraBase.h"

void CCameraBase::AddTimeMark(unsigned char* buf, int width, int height, IMAGE_TYPE type)
{
    DrawTimeMark(buf, width, height, type);
}
