// The exception the system raises for bad input texts (the colour parser); the window entry catches it.
#pragma once

#include <stdexcept>

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
