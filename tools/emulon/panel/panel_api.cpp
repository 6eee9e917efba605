/*
 * Answers the panel's HTTP requests: embedded page files to anyone who names the right host, and
 * the API to holders of the token. Reads are served at once from the worker's latest snapshot.
 * Changes and exports become jobs on the worker's thread, while their responders wait here under a
 * ticket. A request for a capture that does not exist yet is parked with a deadline. The server's
 * regular tick delivers finished jobs and settles parked requests, so the responders are kept and
 * called on the server's thread.
 */
#include "panel_api.h"

#include <charconv>
#include <cstring>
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
// While a run goes on or a change waits for the worker, its captures and
// answers are looked for at the driver's own millisecond, so that a long
// poll is answered as soon as a capture is taken; a waiting client's
// deadline needs less, and nothing at all still less.
constexpr auto kRunTick = 1ms;
// A parked request whose second has run out is thus noticed within about 10 ms.
constexpr auto kWaiterTick = 10ms;
// A new request does not shorten a tick already set, so the first change made from rest may wait
// up to about 50 ms for its answer.
constexpr auto kIdleTick = 50ms;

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
        // The first match wins, and values are taken as sent, without percent-decoding. In
        // "format=csv&metadata=1", metadata gives "1"; a bare "metadata" gives an empty value, the
        // same as an absent one.
        if (pair.substr(0, equals) == name) return equals == std::string::npos ? "" : pair.substr(equals + 1);
    }
    return "";
}

// The API's routes, each once: what answers them, and, for a path asked
// with another method, the Allow header of its 405.
enum class Endpoint { Unit, Settings, ChangeSettings, Run, ChangeRun, Capture, Export };
struct Route {
    const char* path;
    const char* method;
    Endpoint endpoint;
};
// A path may have several rows, one per method. A new row also needs a branch in PanelApi::api, or
// it ends in the 404 there.
constexpr Route kRoutes[] = {
    {"/api/unit", "GET", Endpoint::Unit},
    {"/api/settings", "GET", Endpoint::Settings},
    {"/api/settings", "PUT", Endpoint::ChangeSettings},
    {"/api/run", "GET", Endpoint::Run},
    {"/api/run", "POST", Endpoint::ChangeRun},
    {"/api/capture", "GET", Endpoint::Capture},
    {"/api/export", "GET", Endpoint::Export},
};

const Route* routeOf(const std::string& path, const std::string& method) {
    for (const Route& route : kRoutes)
        if (path == route.path && method == route.method) return &route;
    return nullptr;
}

// "GET, PUT": the methods a path takes; empty for no route.
std::string methodsOf(const std::string& path) {
    // For "/api/settings" the two rows join to "GET, PUT". An empty result is how the caller tells
    // an unknown path from a wrong method.
    std::string methods;
    for (const Route& route : kRoutes)
        if (path == route.path) methods += (methods.empty() ? "" : ", ") + std::string(route.method);
    return methods;
}

// A driver call that has taken this long is shown as a wait for the driver.
constexpr double kSlowCallSeconds = 0.25;

// The after of a long poll: a whole number 0 to 2^63 - 1, in plain digits.
std::optional<uint64_t> captureNumber(const std::string& text) {
    // A missing number counts as 0, so that any capture numbered 1 or above is answered at once.
    if (text.empty()) return 0;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12x" is caught by the end
    // test; a sign or a leading space is an error. 9223372036854775808 fits the variable but
    // exceeds INT64_MAX and is refused.
    if (error != std::errc() || end != text.data() + text.size() || value > uint64_t{INT64_MAX}) return std::nullopt;
    return value;
}

// A refusal in the panel's words: the command line's option names read as
// the panel's controls.
std::string inPanelTerms(const std::string& message) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"--siggen ", "signal generator "}, {"--channel ", "channel "}, {"--trigger ", "trigger "},
        {"--samples ", "samples "}, {"--timebase ", "timebase "}, {"--interval ", "stream interval "},
        {"--ets ", "ETS "}};
    std::string text = faultFirst(message);
    // Each occurrence is replaced, so "--channel A" reads "channel A". No replacement contains an
    // option's text, or the search would never end.
    for (const auto& [option, control] : kNames)
        for (std::size_t at; (at = text.find(option)) != std::string::npos;) text.replace(at, std::strlen(option), control);
    return text;
}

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

// A capture's JSON, made once, for every client that asks.
Response captureResponse(std::shared_ptr<const std::string> body) {
    Response response;
    // The response shares ownership of the text, so a newer snapshot published while it is being
    // sent does not free it.
    response.sharedBody = std::move(body);
    response.headers.emplace_back("Content-Security-Policy", kApiPolicy);
    return response;
}

// The newest capture as a file of format, or its metadata.
Response exportCapture(PanelInstrument& instrument, output::Format format, bool metadata) {
    // Runs on the worker's thread and asks the instrument itself, so the file holds the newest
    // capture at the time the job runs, not at the time of the request.
    const auto capture = instrument.newest();
    if (!capture) return failure(409, "no capture yet: run one first");
    const std::string fileName = std::string("capture.") + output::formatName(format);
    // The metadata is given the same file name that the download carries, so that the two can be
    // matched.
    if (metadata) return jsonResponse(200, exportMetadata(*capture, instrument.unit(), fileName, format));
    std::ostringstream out;
    output::writeRecording(out, format, capture->recording);
    Response response;
    response.contentType = contentTypeOf(format);
    response.body = out.str();
    response.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
    response.headers.emplace_back("Content-Security-Policy", kApiPolicy);
    return response;
}

}  // namespace

// The unit's description is made in the initializer list, before the worker exists, because
// afterwards the instrument belongs to the worker's thread. It is kept and served unchanged from
// then on.
PanelApi::PanelApi(PanelInstrument& instrument, std::string token)
    : token_(std::move(token)), unit_(unitJson(instrument.unit(), instrument.scenarioSignals())) {
    // The encoder goes through jsonResponse for its handling of invalid UTF-8 and keeps only the
    // body; captureResponse adds the headers again for each client.
    worker_ = std::make_unique<InstrumentWorker>(instrument, [](const Capture& capture) {
        return jsonResponse(200, captureJson(capture)).body;
    });
}

// The worker ends first: no job of it answers after this.
PanelApi::~PanelApi() { worker_.reset(); }

// Every request's Host header is checked against these values, so they must be set before the
// server starts to serve.
void PanelApi::listeningOn(std::string address, uint16_t port) {
    address_ = std::move(address);
    port_ = port;
}

void PanelApi::handle(const Request& request, Respond respond) {
    Response response;
    bool later = false;
    try {
        // Checked before anything else, for page files as well as for the API.
        if (!namesServer(request.host, address_, port_)) {
            response = failure(403, "the Host header must name this panel's address and port");
        } else {
            // "/api/capture?after=3" splits into the path "/api/capture" and the query "after=3".
            // Without a question mark the whole target is the path.
            const std::size_t mark = request.target.find('?');
            const std::string path = request.target.substr(0, mark);
            const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
            if (path.rfind("/api/", 0) == 0) {
                // Only paths under /api/ need the token; the page's files are served without it.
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
    // When api has set later, it has also moved respond away, to be called from tick; the local
    // response is then an empty placeholder and is dropped.
    if (!later) respond(std::move(response));
}

// Takes over respond and files it under a fresh ticket; only the job crosses to the worker's
// thread. The responder stays in pending_, which needs no lock because handle and tick both run on
// the server's thread.
void PanelApi::later(InstrumentWorker::Job job, Respond& respond) {
    const uint64_t ticket = ++tickets_;
    pending_.emplace(ticket, std::move(respond));
    worker_->submit(ticket, [job = std::move(job)](PanelInstrument& instrument) {
        // Caught here, ahead of the worker's own handler, so that the 400 carries the API's
        // Content-Security-Policy header like other API answers.
        try {
            return job(instrument);
        } catch (const BadRequest& error) {
            return failure(400, error.what());
        }
    });
}

// Built from the last snapshot, so it answers even while the instrument is stuck in a long call.
// The state shown is then the one from before that call.
Response PanelApi::runStatus() const {
    const auto published = worker_->published();
    const RunStatus& status = published->status;
    json answer = {{"mode", runModeName(status.mode)},
                   {"trigger_mode", triggerModeName(status.triggerMode)},
                   {"state", runStateName(status.state)}};
    if (!status.reason.empty()) answer["reason"] = status.reason;
    if (!status.notice.empty()) answer["notice"] = status.notice;
    if (!status.triggerHint.empty()) answer["trigger_hint"] = status.triggerHint;
    // A call 0.1 s old is not mentioned; one 0.4 s old adds waiting_seconds of about 0.4.
    if (const double busy = worker_->busySeconds(); busy >= kSlowCallSeconds) answer["waiting_seconds"] = busy;
    return jsonResponse(200, answer);
}

Response PanelApi::api(const std::string& method, const std::string& path, const std::string& query,
                       const std::string& body, Respond& respond, bool& answerLater) {
    const Route* route = routeOf(path, method);
    if (route == nullptr) {
        // A known path with the wrong method gets a 405 that lists what it takes: DELETE on
        // "/api/run" gives "GET, POST".
        const std::string methods = methodsOf(path);
        if (methods.empty()) return failure(404, "no such endpoint: " + path);
        Response response = failure(405, path + " takes " + methods);
        response.headers.emplace_back("Allow", methods);
        return response;
    }
    try {
        const Endpoint endpoint = route->endpoint;
        if (endpoint == Endpoint::Unit) return jsonResponse(200, unit_);
        if (endpoint == Endpoint::Settings) {
            const auto published = worker_->published();
            return jsonResponse(200, settingsJson(published->settings, published->positions));
        }
        if (endpoint == Endpoint::Run) return runStatus();
        if (endpoint == Endpoint::Capture) {
            const std::string text = queryValue(query, "after");
            const auto after = captureNumber(text);
            if (!after) throw BadRequest("after: '" + text + "' is not a capture number (0 to 2^63 - 1)");
            // Number and body are read from one snapshot, so they belong to the same capture even
            // if the worker publishes meanwhile.
            const auto published = worker_->published();
            if (published->capture && published->capture->number > *after)
                return captureResponse(published->captureBody);
            // With after=7, capture 8 is answered at once above, while a newest capture of 7, or
            // none, parks the request here.
            waiters_.push_back({*after, Clock::now() + kLongPoll, std::move(respond)});
            answerLater = true;
            return {};
        }
        if (endpoint == Endpoint::ChangeSettings) {
            // Parsing with exceptions off gives a discarded value for malformed text, which
            // becomes a 400 here; a parse exception would end as a 500 in handle.
            const json update = json::parse(body, nullptr, false);
            if (update.is_discarded()) throw BadRequest("the body is not JSON");
            // The job holds its own copy of the update, because the request is gone by the time
            // the worker runs it.
            later([update](PanelInstrument& instrument) {
                // Merged on the worker's thread with the settings of that moment, so that two
                // changes queued together build on each other. Settings and positions are both
                // worked out before apply, so an exception from either ends the job before it.
                const cli::InstrumentSettings next = updatedSettings(instrument.settings(), update);
                const Positions positions =
                    updatedPositions(instrument.positions(), update, instrument.unit().channelCount());
                // Positions are the screen's: moving a trace does not restart the run.
                const bool screenOnly = update.is_object() && update.size() == 1 && update.contains("position");
                try {
                    if (!screenOnly) instrument.apply(next);
                } catch (const cli::CommandError& error) {
                    // The refusal carries the settings in force, so that the client can show them
                    // again. Returning here also leaves the positions of the same update
                    // unapplied.
                    return jsonResponse(422, {{"error", inPanelTerms(error.what())},
                                              {"settings", settingsJson(instrument.settings(), instrument.positions())}});
                }
                if (positions != instrument.positions()) instrument.setPositions(positions);
                return jsonResponse(200, settingsJson(instrument.settings(), instrument.positions()));
            }, respond);
            answerLater = true;
            return {};
        }
        if (endpoint == Endpoint::ChangeRun) {
            const json request = json::parse(body, nullptr, false);
            // A discarded parse result is no object, so malformed JSON gets this answer too.
            if (!request.is_object() || !(request.contains("mode") || request.contains("trigger_mode")))
                throw BadRequest("give {\"mode\": \"run\" | \"single\" | \"stop\" | \"stream\"} "
                                 "and/or {\"trigger_mode\": \"auto\" | \"normal\"}");
            // Both values are checked before a job is queued, so a bad trigger_mode cannot leave
            // the mode half changed.
            std::optional<RunMode> mode;
            std::optional<TriggerMode> triggerMode;
            if (request.contains("mode")) {
                // The type is tested first because get on a number or null would throw a JSON
                // exception, which handle would report as a 500 instead of a 400.
                if (request["mode"].is_string()) mode = runModeNamed(request["mode"].get<std::string>());
                if (!mode) throw BadRequest("mode is run, single, stop or stream");
            }
            if (request.contains("trigger_mode")) {
                if (request["trigger_mode"].is_string())
                    triggerMode = triggerModeNamed(request["trigger_mode"].get<std::string>());
                if (!triggerMode) throw BadRequest("trigger_mode is auto or normal");
            }
            later([mode, triggerMode](PanelInstrument& instrument) {
                try {
                    // Set before the mode, so that a run started by the same request begins with
                    // the new trigger mode. If this is refused, the mode is not touched.
                    if (triggerMode) instrument.setTriggerMode(*triggerMode);
                    if (mode) instrument.setMode(*mode);
                } catch (const cli::CommandError& error) {
                    // Reports the modes read back from the instrument, not those asked for: a
                    // refused mode may follow a trigger mode already changed.
                    return jsonResponse(422, {{"error", inPanelTerms(error.what())},
                                              {"mode", runModeName(instrument.mode())},
                                              {"trigger_mode", triggerModeName(instrument.status().triggerMode)}});
                }
                return jsonResponse(200, {{"mode", runModeName(instrument.mode())},
                                          {"trigger_mode", triggerModeName(instrument.status().triggerMode)}});
            }, respond);
            answerLater = true;
            return {};
        }
        if (endpoint == Endpoint::Export) {
            const std::string name = queryValue(query, "format");
            const auto format = output::formatNamed(name);
            // Raw has a name that formatNamed may know, but it is not offered for export.
            if (!format || *format == output::Format::Raw) throw BadRequest("format is csv, npy, svg, sr or wav");
            const bool metadata = queryValue(query, "metadata") == "1";
            later([format = *format, metadata](PanelInstrument& instrument) {
                return exportCapture(instrument, format, metadata);
            }, respond);
            answerLater = true;
            return {};
        }
    } catch (const BadRequest& error) {
        return failure(400, error.what());
    }
    // Reached only by a route without a branch above; each endpoint in the table has one now.
    return failure(404, "no such endpoint: " + path);
}

// Answers go out in the order the jobs ended, then the parked requests are looked at. The return
// value sets the pace: 1 ms while a job is pending or the mode is not Stop, 10 ms with only parked
// requests, otherwise 50 ms.
std::chrono::milliseconds PanelApi::tick() {
    for (auto& [ticket, response] : worker_->finished()) {
        const auto waiting = pending_.find(ticket);
        if (waiting == pending_.end()) continue;
        Respond respond = std::move(waiting->second);
        // The entry is removed before the responder is called, so that it is answered once and the
        // iterator is not used after the callback.
        pending_.erase(waiting);
        respond(std::move(response));
    }
    answerWaiters();
    if (!pending_.empty() || worker_->published()->status.mode != RunMode::Stop) return kRunTick;
    return waiters_.empty() ? kIdleTick : kWaiterTick;
}

// Goes through the parked requests against one snapshot and keeps those still waiting. The capture
// is tested before the deadline, so one that arrives just as the time runs out is still sent.
// Otherwise the client gets an empty 204 and may ask again with the same number. A client that has
// left costs nothing more, as its responder finds no connection.
void PanelApi::answerWaiters() {
    const auto published = worker_->published();
    const auto& newest = published->capture;
    const auto now = Clock::now();
    std::vector<Waiter> waiting;
    for (auto& waiter : waiters_) {
        if (newest && newest->number > waiter.after)
            waiter.respond(captureResponse(published->captureBody));
        else if (now >= waiter.deadline)
            waiter.respond(Response{204, "application/json", "", {}, nullptr});
        else
            waiting.push_back(std::move(waiter));
    }
    waiters_ = std::move(waiting);
}

}  // namespace emulon::panel
