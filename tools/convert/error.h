// The conversion's failures: one line for the user, such as "truncated PNG
// data" or "image too large (40000x20)".
#pragma once

#include <stdexcept>

namespace pcxkit {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pcxkit
