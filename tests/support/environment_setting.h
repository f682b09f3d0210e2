#pragma once
// One environment setting for the length of a scope: set (or cleared) on
// construction, and put back as it was on destruction, however the test
// ends.

#include <stdlib.h>

#include <optional>
#include <string>

namespace tavrin::testing {

class EnvironmentSetting {
 public:
  // Sets `name` to `value`; no value clears it.
  EnvironmentSetting(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~EnvironmentSetting() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace tavrin::testing
