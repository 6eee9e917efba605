// The panel's instrument on a thread of its own, so that a slow driver call
// (a scenario's delay, a long read) never holds up the server: the server
// hands it jobs, collects their answers, and reads what it published last.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http_server.h"
#include "panel_instrument.h"
#include "worker_thread.h"

namespace emulon::panel {

// What the server answers from without asking the instrument.
struct Published {
    RunStatus status;
    cli::InstrumentSettings settings;
    uint64_t settingsNumber = 0;
    Positions positions{};
    std::shared_ptr<const Capture> capture;           // the newest, or null
    std::shared_ptr<const std::string> captureBody;  // its JSON, made once per capture
};

class InstrumentWorker {
public:
    using Job = std::function<Response(PanelInstrument&)>;
    // encode: the JSON body of a capture, made on the worker's thread.
    InstrumentWorker(PanelInstrument& instrument, std::function<std::string(const Capture&)> encode);
    // Waits for the call in progress, then ends the thread.
    ~InstrumentWorker();
    InstrumentWorker(const InstrumentWorker&) = delete;
    InstrumentWorker& operator=(const InstrumentWorker&) = delete;

    // Runs job after the call in progress; its answer comes from finished() under ticket.
    void submit(uint64_t ticket, Job job);
    std::vector<std::pair<uint64_t, Response>> finished();
    std::shared_ptr<const Published> published() const;
    // How long the instrument has been inside one call, in seconds; 0 when it waits for work.
    double busySeconds() const;

private:
    void loop();
    void publish();

    PanelInstrument& instrument_;
    std::function<std::string(const Capture&)> encode_;
    mutable WorkerLock lock_;  // guards what follows, up to busySinceNs_
    WorkerWakeup wake_;        // a job, or the end
    bool stopping_ = false;
    std::deque<std::pair<uint64_t, Job>> jobs_;
    std::vector<std::pair<uint64_t, Response>> finished_;
    std::shared_ptr<const Published> published_;
    std::atomic<int64_t> busySinceNs_{0};  // steady clock; 0 while idle
    std::optional<WorkerThread> thread_;  // last: started once everything it uses is made
};

}  // namespace emulon::panel
