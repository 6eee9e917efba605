// An open data file as the bytes a recording reader takes.
#pragma once

#include "platform/data_file.h"
#include "scenario/timed/byte_source.h"

namespace emulon::scenario {

class FileBytes : public ByteSource {
public:
    // The size is the one the file had when opened: a file that shrinks
    // since fails its reads rather than giving other bytes.
    explicit FileBytes(platform::DataFile& file) : file_(file) {}
    uint64_t size() const override { return file_.identity().size; }
    bool readAt(uint64_t offset, char* out, std::size_t count) override {
        if (offset > size() || count > size() - offset) return false;
        if (offset != position_ && !file_.seek(offset)) return false;
        position_ = offset;
        while (count > 0) {
            const int64_t got = file_.read(out, count);
            if (got <= 0) {
                position_ = ~uint64_t{0};
                return false;
            }
            out += got;
            count -= static_cast<std::size_t>(got);
            position_ += static_cast<uint64_t>(got);
        }
        return true;
    }

private:
    platform::DataFile& file_;
    uint64_t position_ = 0;
};

}  // namespace emulon::scenario
