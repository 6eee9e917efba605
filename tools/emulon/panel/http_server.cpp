#include "http_server.h"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <list>
#include <optional>
#include <stdexcept>

#include "access.h"

namespace emulon::panel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// How long a connection closed after an answer may still send what it had begun.
constexpr std::chrono::seconds kLingerTime{1};

// The reason is inserted without escaping, so it must not contain quotes, backslashes or control
// characters.
std::string reasonJson(const char* reason) { return std::string("{\"error\": \"") + reason + "\"}"; }

bool onlyChunked(beast::string_view codings) {
    while (!codings.empty() && (codings.front() == ' ' || codings.front() == '\t')) codings.remove_prefix(1);
    while (!codings.empty() && (codings.back() == ' ' || codings.back() == '\t')) codings.remove_suffix(1);
    return beast::iequals(codings, "chunked");
}

class Connection;

}  // namespace

struct HttpServer::Impl {
    Impl(RequestHandler& requestHandler, std::string serverToken, ServerLimits serverLimits)
        : handler(requestHandler),
          token(std::move(serverToken)),
          limits(serverLimits),
          acceptor(io),
          signals(io, SIGINT, SIGTERM),
          ticker(io) {}
    ~Impl();

    void accept();
    bool makeRoom();
    void refuse(tcp::socket socket);
    void tick();

    net::io_context io{1};
    RequestHandler& handler;
    const std::string token;
    ServerLimits limits;
    tcp::acceptor acceptor;
    net::signal_set signals;
    net::steady_timer ticker;
    // Every open connection, oldest first. The server owns them: a handler
    // that keeps a request's answer for later holds it weakly, so that an
    // answer kept past the server's end finds nothing to write to.
    std::list<std::shared_ptr<Connection>> connections;
};

namespace {

// One client connection: reads a request, waits for the handler's answer,
// writes it, and reads the next while the client keeps the connection alive.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, HttpServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

    void opened(std::list<std::shared_ptr<Connection>>::iterator place) { place_ = place; }

    // Closes the socket; the server no longer holds the connection.
    void close() {
        if (closed_) return;
        closed_ = true;
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
        server_.connections.erase(place_);
    }

    // At the server's end, once it has let go of every connection.
    void abandon() {
        closed_ = true;
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

    // A client that has not shown the token is closed for it when the server is full.
    bool mayGiveWay() const { return !showedToken_; }
    // Waiting for its next request, rather than for its answer.
    bool idle() const { return !busy_; }

    void readRequest() {
        busy_ = false;
        answeringHead_ = false;
        parser_.emplace();
        parser_->body_limit(server_.limits.maxBodyBytes);
        // A client that holds no slot by the token must send its request's
        // head soon, however slowly it trickles, so that idle connections
        // cannot keep the slots for long.
        stream_.expires_after(showedToken_ ? server_.limits.ioTimeout : server_.limits.headTimeout);
        http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error,
                                                                                         std::size_t) {
            self->onHead(error);
        });
    }

private:
    void onHead(beast::error_code error) {
        if (error) {
            onRead(error);
            return;
        }
        busy_ = true;
        const auto authorization = parser_->get()[http::field::authorization];
        if (carriesToken({authorization.data(), authorization.size()}, server_.token)) showedToken_ = true;
        const auto& head = parser_->get();
        version_ = head.version();
        // HEAD is answered as GET would be, without the body.
        answeringHead_ = head.method() == http::verb::head;
        // Which Host would count is ambiguous, and a check of one could be
        // passed by a request meant for another.
        if (head.count(http::field::host) > 1) {
            refuse(400, "a request names one Host");
            return;
        }
        // A coding the server cannot undo would hand the handler a body
        // other than the one sent.
        if (head.count(http::field::transfer_encoding) != 0 && !onlyChunked(head[http::field::transfer_encoding])) {
            refuse(501, "the server undoes no transfer coding other than chunked");
            return;
        }
        if (parser_->is_done()) {
            onRead(error);
            return;
        }
        stream_.expires_after(server_.limits.ioTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
    }

    void onRead(beast::error_code error) {
        stream_.expires_never();
        if (error == http::error::body_limit) {
            refuse(413, "the body is larger than the server accepts");
            return;
        }
        if (error == http::error::header_limit) {
            refuse(431, "the request's head is larger than the server accepts");
            return;
        }
        // A request that is no HTTP is told so; a client that left, or said
        // nothing in time, is not.
        if (error.category() == http::make_error_code(http::error::bad_method).category() &&
            error != http::error::end_of_stream && error != http::error::partial_message) {
            refuse(400, "the request is not well-formed HTTP/1.1");
            return;
        }
        if (error) {
            close();
            return;
        }
        busy_ = true;
        const auto& message = parser_->get();
        version_ = message.version();
        keepAlive_ = message.keep_alive();
        Request request{answeringHead_ ? std::string("GET") : std::string(message.method_string()),
                        std::string(message.target()),
                        std::string(message[http::field::host]), std::string(message[http::field::authorization]),
                        message.body()};
        auto answered = std::make_shared<bool>(false);
        server_.handler.handle(request, [weak = weak_from_this(), answered](Response response) {
            if (*answered) return;
            *answered = true;
            if (const auto self = weak.lock(); self && !self->closed_) self->send(std::move(response));
        });
    }

    // An answer to a request that is not served; the connection closes after it.
    void refuse(int status, const char* reason) {
        keepAlive_ = false;
        send(Response{status, "application/json", reasonJson(reason), {}, nullptr});
    }

    void send(Response response) {
        // A client that has reset its connection meanwhile (a long poll given up) is not answered.
        if (reset()) {
            close();
            return;
        }
        if (answeringHead_) {
            // The head a GET would get, with the length of the body left out.
            auto message = headOf<http::empty_body>(response);
            message->content_length(response.sharedBody ? response.sharedBody->size() : response.body.size());
            write(std::move(message));
            return;
        }
        if (response.sharedBody) {
            auto message = headOf<http::span_body<const char>>(response);
            message->body() = {response.sharedBody->data(), response.sharedBody->size()};
            message->prepare_payload();
            write(std::move(message), std::move(response.sharedBody));
            return;
        }
        auto message = headOf<http::string_body>(response);
        message->body() = std::move(response.body);
        message->prepare_payload();
        write(std::move(message));
    }

    template <class Body>
    std::shared_ptr<http::response<Body>> headOf(const Response& response) const {
        auto message =
            std::make_shared<http::response<Body>>(static_cast<http::status>(response.status), version_ ? version_ : 11);
        message->set(http::field::content_type, response.contentType);
        message->set(http::field::cache_control, "no-store");
        message->set("X-Content-Type-Options", "nosniff");
        for (const auto& [name, value] : response.headers) message->set(name, value);
        message->keep_alive(keepAlive_);
        return message;
    }

    // Whether the peer has reset the connection: a peek that does not wait.
    bool reset() {
        char byte = 0;
        beast::error_code error;
        auto& socket = stream_.socket();
        const bool wasNonBlocking = socket.non_blocking();
        socket.non_blocking(true, error);
        socket.receive(net::buffer(&byte, 1), tcp::socket::message_peek, error);
        beast::error_code ignored;
        socket.non_blocking(wasNonBlocking, ignored);
        return error == net::error::connection_reset;
    }

    // keep: what the message's body points into, kept until it is written.
    template <class Message>
    void write(std::shared_ptr<Message> message, std::shared_ptr<const void> keep = nullptr) {
        stream_.expires_after(server_.limits.ioTimeout);
        http::async_write(stream_, *message,
                          [self = shared_from_this(), message, keep](beast::error_code error, std::size_t) {
                              self->stream_.expires_never();
                              if (error) {
                                  self->close();
                              } else if (!self->keepAlive_) {
                                  self->closeAfterAnswer();
                              } else {
                                  self->readRequest();
                              }
                          });
    }

    // Closing with a request's rest unread would reset the connection and
    // could lose the answer before the client reads it: the rest is read and
    // dropped first, for a moment at most.
    void closeAfterAnswer() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLingerTime);
        drain();
    }

    void drain() {
        stream_.async_read_some(net::buffer(drained_), [self = shared_from_this()](beast::error_code error,
                                                                                   std::size_t) {
            if (error)
                self->close();
            else
                self->drain();
        });
    }

    beast::tcp_stream stream_;
    HttpServer::Impl& server_;
    char drained_[4096];
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    unsigned version_ = 11;
    bool keepAlive_ = true;
    bool closed_ = false;
    bool answeringHead_ = false;
    bool busy_ = false;
    bool showedToken_ = false;
    std::list<std::shared_ptr<Connection>>::iterator place_;
};

}  // namespace

// The operations still queued hold connections too, and let go of them when
// the io_context, destroyed last, discards them.
HttpServer::Impl::~Impl() {
    const auto open = std::move(connections);
    for (const auto& connection : open) connection->abandon();
}

void HttpServer::Impl::accept() {
    acceptor.async_accept(io, [this](beast::error_code error, tcp::socket socket) {
        if (!error) {
            if (static_cast<int>(connections.size()) >= limits.maxConnections && !makeRoom()) {
                refuse(std::move(socket));
            } else {
                auto connection = std::make_shared<Connection>(std::move(socket), *this);
                connection->opened(connections.insert(connections.end(), connection));
                connection->readRequest();
            }
        }
        if (acceptor.is_open()) accept();
    });
}

// When every slot is taken, the oldest connection without the token gives
// way, one waiting for its next request before one being answered; the
// token's holders keep theirs.
bool HttpServer::Impl::makeRoom() {
    std::shared_ptr<Connection> oldest;
    for (const auto& connection : connections) {
        if (!connection->mayGiveWay()) continue;
        if (connection->idle()) {
            oldest = connection;
            break;
        }
        if (!oldest) oldest = connection;
    }
    if (!oldest) return false;
    oldest->close();
    return true;
}

// Over the limit: a short answer written without waiting, then the connection closes.
void HttpServer::Impl::refuse(tcp::socket socket) {
    static const std::string body = reasonJson("too many connections; try again later");
    const std::string reply = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
    beast::error_code ignored;
    // A blocking write to a slow client would hold up the single thread and with it every other
    // connection.
    socket.non_blocking(true, ignored);
    socket.write_some(net::buffer(reply), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

void HttpServer::Impl::tick() {
    // The timer starts after the handler returns, so ticks never overlap, and the handler sets the
    // pace anew each time.
    ticker.expires_after(handler.tick());
    ticker.async_wait([this](beast::error_code error) {
        if (!error) tick();
    });
}

HttpServer::HttpServer(const std::string& address, uint16_t port, RequestHandler& handler, std::string token,
                       ServerLimits limits)
    : impl_(std::make_unique<Impl>(handler, std::move(token), limits)) {
    beast::error_code error;
    const auto ip = net::ip::make_address(address, error);
    if (error) throw std::runtime_error("'" + address + "' is no IP address");
    const tcp::endpoint endpoint(ip, port);
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), error);
#ifndef _WIN32
    // A restart on the same port need not wait for old connections; on Windows
    // the same option would let another program take the port over.
    if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
#endif
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) throw std::runtime_error("cannot listen on " + address + " port " + std::to_string(port) + ": " +
                                        error.message());
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpServer::~HttpServer() = default;

// Asks the socket rather than the constructor's argument, so a server opened on port 0 reports the
// port the system picked.
uint16_t HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

void HttpServer::run() {
    // Stopping the context makes run() return without waiting for unfinished requests or long
    // polls.
    impl_->signals.async_wait([this](beast::error_code, int) { impl_->io.stop(); });
    impl_->accept();
    impl_->tick();
    impl_->io.run();
}

}  // namespace emulon::panel
