#include "private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace emulon::cli {

PrivateFile makePrivateFile() {
    PrivateFile made;
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "emulon-trace-XXXXXX").string();
    if (error) pattern = "/tmp/emulon-trace-XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) return made;
    made.file = fdopen(descriptor, "rb");
    if (made.file == nullptr) {
        close(descriptor);
        unlink(pattern.c_str());
        return made;
    }
    made.path = pattern;
    return made;
}

// The driver and the tool keep the file open; its name is not needed again.
void unlinkOpenFile(const PrivateFile& file) {
    if (!file.path.empty()) unlink(file.path.c_str());
}

void dropPrivateFile(PrivateFile& file) {
    if (file.file != nullptr) std::fclose(file.file);
    file.file = nullptr;
}

long long privateFileSize(const PrivateFile& file) {
    struct stat status {};
    return file.file != nullptr && fstat(fileno(file.file), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
}

void emptyPrivateFile(const PrivateFile& file) {
    if (file.file != nullptr && ftruncate(fileno(file.file), 0) == 0) std::rewind(file.file);
}

}  // namespace emulon::cli
