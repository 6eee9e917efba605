// The panel's HTTP interface over its instrument: the page's files, and the
// JSON API that the page and scripts use (docs/panel.md).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http_server.h"
#include "instrument_worker.h"
#include "panel_instrument.h"

namespace emulon::panel {

class PanelApi : public RequestHandler {
public:
    // The unit's facts are read once, here; from then on the instrument is
    // used on a thread of its own.
    PanelApi(PanelInstrument& instrument, std::string token);
    ~PanelApi() override;

    // Requests must name this address and port in their Host header.
    void listeningOn(std::string address, uint16_t port);
    const std::string& token() const { return token_; }

    void handle(const Request& request, Respond respond) override;
    std::chrono::milliseconds tick() override;

private:
    struct Waiter {
        uint64_t after;
        std::chrono::steady_clock::time_point deadline;
        Respond respond;
    };

    Response api(const std::string& method, const std::string& path, const std::string& query,
                 const std::string& body, Respond& respond, bool& later);
    // Runs job on the instrument's thread; respond is called with its answer.
    void later(InstrumentWorker::Job job, Respond& respond);
    Response runStatus() const;
    void answerWaiters();

    std::string token_;
    std::string address_;
    uint16_t port_ = 0;
    nlohmann::json unit_;
    std::vector<Waiter> waiters_;
    std::map<uint64_t, Respond> pending_;  // by ticket, until the worker answers
    uint64_t tickets_ = 0;
    std::unique_ptr<InstrumentWorker> worker_;
};

}  // namespace emulon::panel
