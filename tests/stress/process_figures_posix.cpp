/*
 * Measures the running process through the proc file system and pthread keys: threads are counted
 * as directory entries, memory is read in pages and converted to bytes.
 */
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "stress/process_figures.h"

namespace emulon::testing {

int countFreeThreadSlots() {
    std::vector<pthread_key_t> taken;
    pthread_key_t key;
    while (pthread_key_create(&key, nullptr) == 0) taken.push_back(key);
    // Keys are given back only after creation has failed, since freeing them earlier would let the
    // loop run on without end.
    for (const pthread_key_t each : taken) pthread_key_delete(each);
    return static_cast<int>(taken.size());
}

ProcessFigures measureProcess() {
    ProcessFigures figures;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            // Skips the entries "." and "..", which are not threads.
            if (entry->d_name[0] != '.') ++figures.threads;
        }
        closedir(tasks);
    }
    // statm: sizes in pages, the whole address space first, then what is resident.
    std::ifstream statm("/proc/self/statm");
    uint64_t sizePages = 0;
    uint64_t residentPages = 0;
    if (statm >> sizePages >> residentPages) {
        const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        figures.addressSpaceBytes = sizePages * page;
        figures.memoryBytes = residentPages * page;
    }
    return figures;
}

}  // namespace emulon::testing
