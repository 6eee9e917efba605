#include "private_file.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace emulon::cli {

PrivateFile makePrivateFile() {
    PrivateFile made;
    char folder[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "emt", 0, path) == 0) return made;
    // The driver opens the file too: it stays shared for reading and writing.
    made.file = std::fopen(path, "rb");
    if (made.file == nullptr) {
        DeleteFileA(path);
        return made;
    }
    made.path = path;
    return made;
}

// A file the driver holds open cannot lose its name yet.
void unlinkOpenFile(const PrivateFile&) {}

// The driver closes its copy only when it is unloaded, after the tool ends,
// so the file may outlive the tool; it is emptied first so that at most an
// empty file stays in the temporary folder.
void dropPrivateFile(PrivateFile& file) {
    if (file.file != nullptr) std::fclose(file.file);
    file.file = nullptr;
    if (file.path.empty()) return;
    if (std::FILE* emptied = std::fopen(file.path.c_str(), "wb")) std::fclose(emptied);
    DeleteFileA(file.path.c_str());
}

long long privateFileSize(const PrivateFile& file) {
    return file.file != nullptr ? _filelengthi64(_fileno(file.file)) : 0;
}

// The file is shared for writing; the driver's appends then start at the new end.
void emptyPrivateFile(const PrivateFile& file) {
    if (file.file != nullptr && _chsize(_fileno(file.file), 0) == 0) std::rewind(file.file);
}

}  // namespace emulon::cli
