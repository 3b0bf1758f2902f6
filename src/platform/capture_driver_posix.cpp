// On POSIX systems libpcap is an ordinary shared library the program is linked with.
#include "platform/capture_driver.h"

namespace vantor::platform {

bool LoadCaptureDriver() { return true; }

bool CaptureHandsOverEachFrame() { return false; }

}  // namespace vantor::platform
