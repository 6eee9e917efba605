// A temporary file that only this process uses, where the standard library
// has no portable form.
#pragma once

#include <cstdio>
#include <string>

namespace emulon::cli {

struct PrivateFile {
    std::FILE* file = nullptr;  // open for reading; null when none could be made
    std::string path;
};

PrivateFile makePrivateFile();
// Once the driver holds the file open: no name is left behind on exit where
// the system allows that now, else it goes when the file is dropped.
void unlinkOpenFile(const PrivateFile& file);
void dropPrivateFile(PrivateFile& file);
// Its size in bytes, and emptying it, which another writer in append mode
// then continues at its new end.
long long privateFileSize(const PrivateFile& file);
void emptyPrivateFile(const PrivateFile& file);

}  // namespace emulon::cli
