#pragma once
// The system's description of an error number, and the "what: reason" failure built
// from it, for the platform code only.
#include <cstring>
#include <string>

#include "core/result.h"

namespace korvane {

inline std::string SystemErrorText(int error) {
  char text[256];
  return ::strerror_r(error, text, sizeof text);  // GNU form: returns the text
}

// "what: reason"; `what` names the action and the path, e.g. "cannot write /x/y".
inline Failure SystemFailure(const std::string& what, int error) {
  return Fail(what + ": " + SystemErrorText(error));
}

}  // namespace korvane
