#pragma once
// The one failure of saving a picture: thrown by the encoders and the file writer alike.

#include <stdexcept>

namespace tess {

// Thrown with a message fit for a message box (names the file and the cause).
class SaveError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

}  // namespace tess
