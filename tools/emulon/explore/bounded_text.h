// A run's output as kept: its start and its end, each up to a bound, and the
// count of bytes left out between them, so that a chatty run costs no memory.
#pragma once

#include <cstddef>
#include <string>

namespace emulon::explore {

class BoundedText {
public:
    explicit BoundedText(std::size_t bound = 64 * 1024) : bound_(bound) {}

    void append(const char* data, std::size_t size);
    // The text kept, with a line naming what was left out where it was.
    std::string text() const;
    std::size_t totalBytes() const { return total_; }

private:
    std::size_t bound_;
    std::string head_, tail_;  // tail_ holds the latest bytes beyond head_, up to 2 x bound_ before trimming
    std::size_t total_ = 0;
};

}  // namespace emulon::explore
