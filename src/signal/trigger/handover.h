// A value handed from one thread to another whole, without a lock.
#pragma once

#include <atomic>

namespace emulon {

// Three slots: the writer fills its own and swaps it into the middle; the
// reader, when the middle is fresh, swaps it out for its own. Neither thread
// waits, and each always sees a value written in full. One writer thread and
// one reader thread.
template <typename T>
class Handover {
public:
    // The writer's thread.
    void publish(const T& value) {
        slots_[back_] = value;
        back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;
    }
    // The reader's thread: the value last published.
    const T& latest() {
        if ((middle_.load(std::memory_order_relaxed) & kFresh) != 0) {
            front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        }
        return slots_[front_];
    }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;
    T slots_[3]{};
    int back_ = 0;   // the writer's slot
    int front_ = 1;  // the reader's slot
    std::atomic<int> middle_{2};
};

}  // namespace emulon
