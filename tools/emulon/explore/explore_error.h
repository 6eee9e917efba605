// What stops an exploration before its runs: a one-line message.
#pragma once

#include <stdexcept>

namespace emulon::explore {

class ExploreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace emulon::explore
