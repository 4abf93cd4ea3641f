#include "engine/storage/errors/os_error_map.h"

#include <cerrno>

#include "engine/storage/errors/error_codes.h"

namespace zeltim {

int32_t OSErrorToEngineCode(int ErrorNumber) {
  switch (ErrorNumber) {
    case ENOENT:
    case ENOTDIR:
      return ZELTIM_OSENOENT;
    case EMFILE:
    case ENFILE:
      return ZELTIM_OSEMFILE;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EAGAIN:  // a share-mode or byte-range lock held elsewhere
    case EISDIR:  // a folder opened or deleted as a file
    case EROFS:
    case ETXTBSY:
      return ZELTIM_OSEACCES;
    case EBADF:
      return ZELTIM_OSEBADF;
    case ENOMEM:
      return ZELTIM_OSENOMEM;
    case ENODEV:
    case ENXIO:
      return ZELTIM_OSENODEV;
    case EXDEV:
      return ZELTIM_OSENOTSAM;
    default:
      return ZELTIM_OSUNKNOWN;
  }
}

}  // namespace zeltim
