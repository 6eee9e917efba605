// A small HTTP/1.1 server on one thread: it reads requests within fixed
// limits and hands each to a handler, which may answer at once or later (a
// long poll). Nothing of the network library shows through this header.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace emulon::panel {

struct Request {
    std::string method;  // "GET", "PUT", ...
    std::string target;  // path and query, as sent
    std::string host;
    std::string authorization;
    std::string body;
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // When set, sent instead of body, as it is: one large body (a capture's
    // JSON) answers many clients without a copy for each.
    std::shared_ptr<const std::string> sharedBody;
};

// Called once per request, on the server's thread; may be kept and called later.
using Respond = std::function<void(Response)>;

class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    virtual void handle(const Request& request, Respond respond) = 0;
    // Called on the server's thread between requests; returns how soon to call again.
    virtual std::chrono::milliseconds tick() = 0;
};

struct ServerLimits {
    int maxConnections = 16;               // beyond: the oldest without the token gives way, else 503 at once
    std::size_t maxBodyBytes = 64 * 1024;  // beyond: 413
    std::chrono::seconds headTimeout{2};   // to receive a request's head from a client yet to show the token
    std::chrono::seconds ioTimeout{10};    // to receive the rest of a request, or to send a response
};

class HttpServer {
public:
    // Listens at once; throws std::runtime_error naming the address when it
    // cannot. A connection that has shown the token (Authorization: Bearer
    // TOKEN) keeps its slot however many others come.
    HttpServer(const std::string& address, uint16_t port, RequestHandler& handler, std::string token,
               ServerLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t port() const;
    // Serves until SIGINT or SIGTERM (Ctrl+C on Windows), then returns.
    void run();

    struct Impl;  // the network side, known to the connections only

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace emulon::panel
