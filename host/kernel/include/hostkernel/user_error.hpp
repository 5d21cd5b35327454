// The kernel's error for bad user input: a bad file, an unknown name, a refused value.
//
// Owner: host kernel. Thrown by the sources, the data layer and the session; caught by the application
// and, inside a host operation, turned into the operation's error.
#pragma once

#include <stdexcept>

namespace hostk {

//! A failure caused by user input (a bad file, an unknown name). what() is the line shown to the user.
class UserError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace hostk
