#pragma once
// How a function of the host says no: it returns false and leaves its one-line reason in
// *error, for the caller to add to or to print.
#include <string>
#include <utility>

inline bool Refuse(std::string* error, std::string reason) {
  *error = std::move(reason);
  return false;
}
