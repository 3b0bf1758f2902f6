// Switches a test interface's segmentation and receive offloads off.
#pragma once

#include <string>

namespace vantor::test {

// With every offload off, libpcap sizes its capture ring by the interface's MTU (about a thousand
// frames) instead of the 64 KiB snapshot length (about 32 frames). True when all of them are off.
bool SwitchOffloadsOff(const std::string& ns, const std::string& interfaceName);

}  // namespace vantor::test
