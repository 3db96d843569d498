// errno to HRESULT, so that error codes look the same on every platform.
#include <cerrno>

#include "platform/platform.h"

namespace platform {

uint32_t hresult_from_errno(int err) {
  switch (err) {
    case 0:
      return 0;
    case EACCES:
    case EPERM:
      return HR_ACCESS_DENIED;
    case ENOENT:
      return HR_PATH_NOT_FOUND;
    case ENOTDIR:
      return HR_DIRECTORY;
    case ENAMETOOLONG:
      return HR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return HR_TOO_MANY_OPEN_FILES;
    default:
      return HR_FAIL;
  }
}

}  // namespace platform
