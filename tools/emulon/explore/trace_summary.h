// What a run's private driver trace shows: the calls made, per unit and per
// model, the units left open and the calls after the first injected fault.
// Read as the run goes, a piece at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace emulon::explore {

struct UnitCalls {
    std::string model;
    std::map<std::string, long long> calls;  // by function
    int captures = 0;                        // successful EmulonRunBlock and EmulonRunStreaming
    bool closed = false;
};

struct ModelCalls {
    std::map<std::string, long long> mostCalls;  // by function: the most any one unit (or open) made
    int mostCaptures = 0;
    bool ranBlock = false;
    double longestWaitMs = 0;   // real ms from a successful EmulonRunBlock to its EmulonReady of 1
    double longestStreamMs = 0;  // real ms from EmulonRunStreaming to the unit's next EmulonStop or close
};

class TraceSummary {
public:
    // One line of the trace; lines that are not the driver's are skipped.
    void addLine(const std::string& line);

    long long totalCalls() const { return totalCalls_; }
    long long callsAfterFault() const { return callsAfterFault_; }
    bool faultSeen() const { return faultSeen_; }
    int unitsLeftOpen() const;
    const std::vector<UnitCalls>& units() const { return units_; }
    // Per model, every unit's calls combined; calls that name no model
    // (EmulonGetEmulatedDevices) under "".
    std::map<std::string, ModelCalls> byModel() const;

private:
    struct Pending {
        uint32_t blockTick = 0;
        bool blockRunning = false;
        uint32_t streamTick = 0;
        bool streaming = false;
    };
    void endStream(std::size_t unit, uint32_t tick);

    long long totalCalls_ = 0;
    long long callsAfterFault_ = 0;
    bool faultSeen_ = false;
    std::vector<UnitCalls> units_;
    std::vector<Pending> pending_;
    std::map<int, std::vector<std::size_t>> openByHandle_;  // units open under a handle, latest last
    std::map<std::string, long long> opensByModel_;
    long long listings_ = 0;
    std::map<std::string, double> longestWaitMs_, longestStreamMs_;
};

// Reads a trace file as it grows: whole lines only, at most a bounded amount
// per step, so that a run that spins cannot make the explorer stall.
class TraceFollower {
public:
    explicit TraceFollower(std::string path) : path_(std::move(path)) {}
    ~TraceFollower();
    TraceFollower(const TraceFollower&) = delete;
    TraceFollower& operator=(const TraceFollower&) = delete;

    // Reads what was appended since the last step, at most maxBytes of it.
    void step(std::size_t maxBytes);
    // Reads to the end (after the run).
    void finish();
    const TraceSummary& summary() const { return summary_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::string partial_;
    TraceSummary summary_;
};

}  // namespace emulon::explore
