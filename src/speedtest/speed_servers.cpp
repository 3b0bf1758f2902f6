// The speed-test server table and sampling.
#include "speedtest/speed_servers.h"

namespace vantor {

void InitTool() {}
void InitSpeedServer() {}
void speed_handler(char*, unsigned short, char*, unsigned short, const pcap_pkthdr*, const unsigned char*) {}

}  // namespace vantor
