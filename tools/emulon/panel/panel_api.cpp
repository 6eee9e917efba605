#include "panel_api.h"

#include <sstream>

#include "access.h"
#include "assets.h"
#include "command_error.h"
#include "formats.h"
#include "panel_json.h"
#include "quantity.h"

namespace emulon::panel {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A long poll waits this long for a capture newer than the one named.
constexpr auto kLongPoll = 1s;
// While a client waits, its deadline is looked at this often.
constexpr auto kWaiterPoll = 10ms;

// The page may load only its own files and talk only to this server.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data: blob:; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr const char* kApiPolicy = "default-src 'none'; frame-ancestors 'none'";

Response jsonResponse(int status, const json& body) {
    Response response;
    response.status = status;
    // A reason may quote a request's bytes, which need not be UTF-8.
    response.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    response.headers.emplace_back("Content-Security-Policy", kApiPolicy);
    return response;
}

Response failure(int status, const std::string& reason) { return jsonResponse(status, {{"error", reason}}); }

// The value of a name in a query "a=1&b=2", or empty.
std::string queryValue(const std::string& query, const std::string& name) {
    std::istringstream pairs(query);
    for (std::string pair; std::getline(pairs, pair, '&');) {
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) return equals == std::string::npos ? "" : pair.substr(equals + 1);
    }
    return "";
}

struct Route {
    const char* path;
    const char* methods;  // for the Allow header of a 405
};
constexpr Route kRoutes[] = {{"/api/unit", "GET"},    {"/api/settings", "GET, PUT"}, {"/api/run", "GET, POST"},
                             {"/api/capture", "GET"}, {"/api/export", "GET"}};

const char* contentTypeOf(output::Format format) {
    switch (format) {
        case output::Format::Csv:
            return "text/csv; charset=utf-8";
        case output::Format::Svg:
            return "image/svg+xml";
        default:
            return "application/octet-stream";
    }
}

}  // namespace

PanelApi::PanelApi(PanelInstrument& instrument, std::string token)
    : instrument_(instrument), token_(std::move(token)), unit_(unitJson(instrument.unit())) {}

void PanelApi::listeningOn(std::string address, uint16_t port) {
    address_ = std::move(address);
    port_ = port;
}

void PanelApi::handle(const Request& request, Respond respond) {
    Response response;
    bool later = false;
    try {
        if (!namesServer(request.host, address_, port_)) {
            response = failure(403, "the Host header must name this panel's address and port");
        } else {
            const std::size_t mark = request.target.find('?');
            const std::string path = request.target.substr(0, mark);
            const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
            if (path.rfind("/api/", 0) == 0) {
                if (!carriesToken(request.authorization, token_)) {
                    response = failure(401, "give the panel's token: Authorization: Bearer TOKEN");
                    response.headers.emplace_back("WWW-Authenticate", "Bearer");
                } else {
                    response = api(request.method, path, query, request.body, respond, later);
                }
            } else if (request.method != "GET") {
                response = failure(405, "the page's files are read with GET");
                response.headers.emplace_back("Allow", "GET");
            } else if (const Asset* asset = findAsset(path)) {
                response.contentType = std::string(asset->contentType);
                response.body = std::string(asset->bytes);
                response.headers.emplace_back("Content-Security-Policy", kPagePolicy);
                response.headers.emplace_back("Referrer-Policy", "no-referrer");
            } else {
                response = failure(404, "no such page");
            }
        }
    } catch (const std::exception& error) {
        response = failure(500, error.what());
    }
    if (!later) respond(std::move(response));
}

Response PanelApi::api(const std::string& method, const std::string& path, const std::string& query,
                       const std::string& body, Respond& respond, bool& later) {
    try {
        if (path == "/api/unit" && method == "GET") return jsonResponse(200, unit_);
        if (path == "/api/settings" && method == "GET") return jsonResponse(200, settingsJson(instrument_.settings()));
        if (path == "/api/settings" && method == "PUT") return putSettings(body);
        if (path == "/api/run" && method == "GET") return jsonResponse(200, {{"mode", runModeName(instrument_.mode())}});
        if (path == "/api/run" && method == "POST") return run(body);
        if (path == "/api/export" && method == "GET") return exportCapture(query);
        if (path == "/api/capture" && method == "GET") {
            const std::string text = queryValue(query, "after");
            const auto after = text.empty() ? std::optional<int64_t>(0) : cli::parseWholeQuantity(text, "", 0, INT64_MAX);
            if (!after) throw BadRequest("after: '" + text + "' is not a capture number");
            const auto newest = instrument_.newest();
            if (newest && newest->number > static_cast<uint64_t>(*after)) return jsonResponse(200, captureJson(*newest));
            waiters_.push_back({static_cast<uint64_t>(*after), Clock::now() + kLongPoll, std::move(respond)});
            later = true;
            return {};
        }
    } catch (const BadRequest& error) {
        return failure(400, error.what());
    }
    for (const Route& route : kRoutes)
        if (path == route.path) {
            Response response = failure(405, path + " takes " + route.methods);
            response.headers.emplace_back("Allow", route.methods);
            return response;
        }
    return failure(404, "no such endpoint: " + path);
}

Response PanelApi::putSettings(const std::string& body) {
    const json update = json::parse(body, nullptr, false);
    if (update.is_discarded()) throw BadRequest("the body is not JSON");
    const cli::Settings next = updatedSettings(instrument_.settings(), update);
    try {
        instrument_.apply(next);
    } catch (const cli::CommandError& error) {
        return jsonResponse(422, {{"error", error.what()}, {"settings", settingsJson(instrument_.settings())}});
    }
    return jsonResponse(200, settingsJson(instrument_.settings()));
}

Response PanelApi::run(const std::string& body) {
    const json request = json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("mode") || !request["mode"].is_string())
        throw BadRequest("give {\"mode\": \"run\" | \"single\" | \"stop\" | \"stream\"}");
    const auto mode = runModeNamed(request["mode"].get<std::string>());
    if (!mode) throw BadRequest("mode is run, single, stop or stream");
    try {
        instrument_.setMode(*mode);
    } catch (const cli::CommandError& error) {
        return jsonResponse(422, {{"error", error.what()}, {"mode", runModeName(instrument_.mode())}});
    }
    return jsonResponse(200, {{"mode", runModeName(instrument_.mode())}});
}

Response PanelApi::exportCapture(const std::string& query) {
    const std::string name = queryValue(query, "format");
    const auto format = output::formatNamed(name);
    if (!format || *format == output::Format::Raw) throw BadRequest("format is csv, npy, svg, sr or wav");
    const auto capture = instrument_.newest();
    if (!capture) return failure(409, "no capture yet: run one first");
    const std::string fileName = std::string("capture.") + output::formatName(*format);
    if (queryValue(query, "metadata") == "1")
        return jsonResponse(200, exportMetadata(*capture, instrument_.unit(), fileName, *format));
    std::ostringstream out;
    output::writeRecording(out, *format, capture->recording);
    Response response;
    response.contentType = contentTypeOf(*format);
    response.body = out.str();
    response.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
    response.headers.emplace_back("Content-Security-Policy", kApiPolicy);
    return response;
}

std::chrono::milliseconds PanelApi::tick() {
    const auto next = instrument_.poll();
    answerWaiters();
    return waiters_.empty() ? next : std::min<std::chrono::milliseconds>(next, kWaiterPoll);
}

void PanelApi::answerWaiters() {
    const auto newest = instrument_.newest();
    const auto now = Clock::now();
    std::vector<Waiter> waiting;
    std::optional<Response> fresh;  // made once for every waiter it answers
    for (auto& waiter : waiters_) {
        if (newest && newest->number > waiter.after) {
            if (!fresh) fresh = jsonResponse(200, captureJson(*newest));
            waiter.respond(*fresh);
        }
        else if (now >= waiter.deadline)
            waiter.respond(Response{204, "application/json", "", {}});
        else
            waiting.push_back(std::move(waiter));
    }
    waiters_ = std::move(waiting);
}

}  // namespace emulon::panel
