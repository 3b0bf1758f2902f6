// Opening a file to read by descriptor, and copies of descriptors, kept from the programs the monitor
// starts (close-on-exec; not inherited on Windows).
#pragma once

#include <string>

namespace vantor::platform {

// Opens path (UTF-8) for reading, in binary; -1 with errno set when it cannot.
int OpenForReading(const std::string& path);

// A second descriptor for the open file fd, sharing its position; -1 with errno set when none is left.
int CopyOfDescriptor(int fd);

// The same for standard input, switched to binary where the system tells text from binary.
int CopyOfStandardInput();

}  // namespace vantor::platform
