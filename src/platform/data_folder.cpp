// Folder paths as the data folders are written: with their separator at the end.
#include "platform/data_folder.h"

namespace vantor::platform {

std::string AsFolder(std::string path) {
#ifdef _WIN32
  const bool ends = !path.empty() && (path.back() == '/' || path.back() == '\\');
#else
  const bool ends = !path.empty() && path.back() == '/';
#endif
  if (!path.empty() && !ends) path += '/';
  return path;
}

}  // namespace vantor::platform
