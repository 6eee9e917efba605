// The panel's HTTP interface over its instrument: the page's files, and the
// JSON API that the page and scripts use (docs/panel.md).
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http_server.h"
#include "panel_instrument.h"

namespace emulon::panel {

class PanelApi : public RequestHandler {
public:
    // The unit's facts are read once, here.
    PanelApi(PanelInstrument& instrument, std::string token);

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
    Response putSettings(const std::string& body);
    Response run(const std::string& body);
    Response exportCapture(const std::string& query);
    void answerWaiters();

    PanelInstrument& instrument_;
    std::string token_;
    std::string address_;
    uint16_t port_ = 0;
    nlohmann::json unit_;
    std::vector<Waiter> waiters_;
};

}  // namespace emulon::panel
