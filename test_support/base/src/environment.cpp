/*
 * Gives one environment variable a value, or unsets it for null, and restores its earlier state at
 * scope end; `name` must outlive the object.
 */
#include "test_support/environment.h"

#include <cstdlib>

namespace test_support {

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (old_) {
    ::setenv(name_, old_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

}  // namespace test_support
