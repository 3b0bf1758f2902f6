// A live capture is waited on through the event its driver sets when frames arrive.
#include "capture/capture.h"

namespace vantor {

platform::Waitable CaptureWaitable(pcap_t* capture) { return reinterpret_cast<platform::Waitable>(pcap_getevent(capture)); }

}  // namespace vantor
