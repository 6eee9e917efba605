#include "recording.h"

namespace emulon::output {

std::optional<std::size_t> Recording::triggerIndex() const {
    if (!trigger) return std::nullopt;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (times[i] >= 0) return i;
    return std::nullopt;
}

}  // namespace emulon::output
