// Private files on Windows: a plain file in a folder whose access list keeps other users out (other
// systems take private_file_posix.cpp).
#if defined(_WIN32)
#include "platform/private_file.h"
#include "platform/wide_text.h"
#include "platform/windows_api.h"

namespace vantor::platform {

PrivateFileRead ReadPrivateFile(const std::string& path, std::string* text, size_t maxBytes, std::string* why) {
  const std::wstring name = WideText(path);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return PrivateFileRead::kAbsent;
    *why = "cannot be read";
    return PrivateFileRead::kRefused;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(file);
    *why = "not a regular file";
    return PrivateFileRead::kRefused;
  }
  text->assign(maxBytes, '\0');
  DWORD got = 0;
  const BOOL read = ReadFile(file, text->data(), static_cast<DWORD>(maxBytes), &got, nullptr);
  CloseHandle(file);
  if (!read) {
    *why = "cannot be read";
    return PrivateFileRead::kRefused;
  }
  text->resize(got);
  return PrivateFileRead::kRead;
}

bool CreatePrivateFile(const std::string& path, const std::string& text, std::string* why) {
  const std::wstring name = WideText(path);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *why = GetLastError() == ERROR_FILE_EXISTS ? "a file of that name is there already" : "cannot be made";
    return false;
  }
  DWORD wrote = 0;
  const bool whole =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size();
  CloseHandle(file);
  if (!whole) {
    DeleteFileW(name.c_str());
    *why = "cannot be written";
  }
  return whole;
}

}  // namespace vantor::platform
#endif  // _WIN32
