#include "platform/IoError.h"

#include <cerrno>

namespace velmora {

EInOutError::EInOutError(int errorCode)
    : EInOutError(errorCode, MessageFor(errorCode)) {}

EInOutError::EInOutError(int errorCode, const std::string& message)
    : std::runtime_error(message), errorCode_(errorCode) {}

std::string EInOutError::MessageFor(int errorCode) {
    switch (errorCode) {
    case IoCode::FileNotFound: return "File not found";
    case IoCode::InvalidFilename: return "Invalid filename";
    case IoCode::TooManyOpenFiles: return "Too many open files";
    case IoCode::AccessDenied: return "File access denied";
    case IoCode::ReadBeyondEnd: return "Read beyond end of file";
    case IoCode::DiskFull: return "Disk full";
    case IoCode::InvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(errorCode);
    }
}

EInOutError EInOutError::FromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return EInOutError(IoCode::FileNotFound);
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return EInOutError(IoCode::InvalidFilename);
    case EMFILE:
    case ENFILE: return EInOutError(IoCode::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return EInOutError(IoCode::AccessDenied);
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return EInOutError(IoCode::DiskFull);
    default:
        // An errno without a named code keeps its own number, so that the
        // message says which failure it was (EIO must not read as code 5).
        return EInOutError(err, "I/O error " + std::to_string(err));
    }
}

}  // namespace velmora
