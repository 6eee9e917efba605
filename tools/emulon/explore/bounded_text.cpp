/*
 * Keeps the first bytes of an output and its latest ones, and counts them all.
 */
#include "bounded_text.h"

#include <algorithm>

namespace emulon::explore {

void BoundedText::append(const char* data, std::size_t size) {
    total_ += size;
    // The head fills up first; only what exceeds it reaches the tail.
    const std::size_t toHead = std::min(size, bound_ - head_.size());
    head_.append(data, toHead);
    tail_.append(data + toHead, size - toHead);
    // Trimming at twice the bound makes erasing rare: with a bound of 100, 201 bytes shrink to
    // 100.
    if (tail_.size() > 2 * bound_) tail_.erase(0, tail_.size() - bound_);
}

std::string BoundedText::text() const {
    const std::size_t tailKept = std::min(tail_.size(), bound_);
    const std::size_t leftOut = total_ - head_.size() - tailKept;
    if (leftOut == 0) return head_ + tail_.substr(tail_.size() - tailKept);
    return head_ + "\n[... " + std::to_string(leftOut) + " bytes left out ...]\n" +
           tail_.substr(tail_.size() - tailKept);
}

}  // namespace emulon::explore
