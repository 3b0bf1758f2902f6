// The game message classifier.
#include "match/classifier.h"

namespace vantor {

void stun_handler(char*, unsigned short, char*, unsigned short, const pcap_pkthdr*, const unsigned char*) {}

}  // namespace vantor
