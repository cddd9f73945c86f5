// The input/output error of the song reader and the MIDI writer: a system
// error code and the message the user sees for it.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// Codes of the errors the file services report, as the user knows them.
namespace IoCode {
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int InvalidNumericInput = 106;
}  // namespace IoCode

class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int errorCode);

    int ErrorCode() const noexcept { return errorCode_; }

    // "File not found", "Disk full", ... or "I/O error N" for any other code.
    static std::string MessageFor(int errorCode);

    // Maps an errno value from a failed system call to the code above.
    static EInOutError FromErrno(int err);

private:
    EInOutError(int errorCode, const std::string& message);
    int errorCode_;
};

}  // namespace velmora
