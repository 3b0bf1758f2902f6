// A live capture is waited on through its selectable descriptor.
#include "capture/capture.h"

namespace vantor {

platform::Waitable CaptureWaitable(pcap_t* capture) { return pcap_get_selectable_fd(capture); }

}  // namespace vantor
