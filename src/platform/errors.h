// Exceptions of the utility layer. They stand for the class library's exceptions: a file
// that cannot be opened, a short read, a text that is not an integer.
// They reach the entry point, which shows them in a message box and ends the program.
#pragma once

#include <stdexcept>
#include <string>

namespace vesk {

struct EngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file could not be opened or created.
struct FileOpenError : EngineError {
    using EngineError::EngineError;
};

// A read or write moved fewer bytes than asked for.
struct ReadError : EngineError {
    using EngineError::EngineError;
};

// A text that should hold an integer does not.
struct ConvertError : EngineError {
    using EngineError::EngineError;
};

}  // namespace vesk
