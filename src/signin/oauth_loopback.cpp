#include "signin/oauth_loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "core/io_error.h"
#include "signin/authorize_url.h"
#include "signin/form_query.h"

namespace teroa::signin {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t read_buffer_size = 8192;

class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { reset(); }

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

Status set_non_blocking(int fd, bool non_blocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return fail(io_error_text(errno));
    const int wanted = non_blocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, wanted) < 0) return fail(io_error_text(errno));
    return ok_status();
}

Result<Socket> bind_listener() {
    const std::string prefix = "could not bind Tauri OAuth loopback listener: ";
    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid()) return fail(prefix + io_error_text(errno));
    // A sign-in right after another must be able to bind while the old port lingers in TIME_WAIT.
    const int one = 1;
    if (::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0)
        return fail(prefix + io_error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(oauth_loopback_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        return fail(prefix + io_error_text(errno));
    if (::listen(listener.fd(), SOMAXCONN) < 0) return fail(prefix + io_error_text(errno));
    return listener;
}

void write_all_ignoring_failure(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Closing with unread request bytes makes the kernel reset the connection, and the browser may
// then drop the page: finish our side first and read out what is left, briefly.
void close_gracefully(Socket& connection, std::chrono::milliseconds linger) {
    ::shutdown(connection.fd(), SHUT_WR);
    const SteadyClock::time_point deadline = SteadyClock::now() + linger;
    std::array<char, 4096> discard{};
    while (true) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (remaining.count() <= 0) break;
        pollfd waiting{connection.fd(), POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(remaining.count())) <= 0) break;
        const ssize_t got = ::recv(connection.fd(), discard.data(), discard.size(), MSG_DONTWAIT);
        if (got <= 0) break;
    }
    connection.reset();
}

// An accepted connection and what it has sent so far.
struct PendingConnection {
    Socket socket;
    std::string received;
    SteadyClock::time_point read_deadline;
};

enum class Arrival { incomplete, request, silent };

// Browsers may send the request head in several segments: it is whole at its empty line.
bool holds_request_head(std::string_view received) {
    return received.find("\n\r\n") != std::string_view::npos ||
           received.find("\n\n") != std::string_view::npos;
}

// Takes what the connection has sent without waiting, and tells whether it is to be judged: the
// request head is whole, the read buffer is full, the peer has finished, or the read limit has
// run out after some bytes. A connection that stays silent to its limit decides nothing.
Result<Arrival> take_arrived_bytes(PendingConnection& connection, SteadyClock::time_point now) {
    std::array<char, read_buffer_size> buffer{};
    while (connection.received.size() < read_buffer_size) {
        const ssize_t got = ::recv(connection.socket.fd(), buffer.data(),
                                   read_buffer_size - connection.received.size(), MSG_DONTWAIT);
        if (got == 0) return Arrival::request;
        if (got > 0) {
            connection.received.append(buffer.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return fail(io_error_text(errno));
    }
    if (connection.received.size() >= read_buffer_size || holds_request_head(connection.received))
        return Arrival::request;
    if (now < connection.read_deadline) return Arrival::incomplete;
    return connection.received.empty() ? Arrival::silent : Arrival::request;
}

// Accepts every connection that is waiting on the listener.
Status accept_waiting(const Socket& listener, std::vector<PendingConnection>& pending,
                      std::chrono::milliseconds read_limit) {
    while (true) {
        Socket connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.valid()) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return ok_status();
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return fail(io_error_text(errno));
        }
        const Status blocking = set_non_blocking(connection.fd(), false);
        if (!blocking.ok()) return fail("could not prepare Tauri OAuth callback socket: " + blocking.error());
        pending.push_back({std::move(connection), std::string(), SteadyClock::now() + read_limit});
    }
}

int poll_timeout_ms(SteadyClock::time_point now, SteadyClock::time_point wake) {
    if (wake <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60000));
}

}  // namespace

Result<GoogleOauthLoopbackResult> start_tauri_google_oauth_loopback(
    const TauriGoogleOauthLoopbackInput& input, const LoopbackShell& shell, const LoopbackTimings& timings) {
    if (input.redirect_uri != oauth_loopback_redirect_uri)
        return fail("Tauri OAuth loopback redirect URI is not allowed");
    TEROA_CHECK(validate_google_authorize_url(input.authorize_url, input.redirect_uri));
    // Without a state test any redirect that carries a code would be taken; the state that the
    // browser was sent off with is the one it must bring back.
    std::optional<std::string> expected_state = input.expected_state;
    if (!expected_state) expected_state = find_query_param(authorize_url_query(input.authorize_url), "state");

    TEROA_TRY(Socket listener, bind_listener());
    TEROA_CHECK(set_non_blocking(listener.fd(), true));
    if (shell.open_in_browser) TEROA_CHECK(shell.open_in_browser(input.authorize_url));

    // Browsers open spare connections and may leave them idle, so every accepted connection is
    // watched at once and the first whole request is the one served.
    const SteadyClock::time_point give_up = SteadyClock::now() + timings.overall;
    std::vector<PendingConnection> pending;
    std::optional<PendingConnection> served;
    while (!served) {
        SteadyClock::time_point now = SteadyClock::now();
        if (now > give_up) return fail("Tauri OAuth loopback timed out");
        std::vector<pollfd> watched{{listener.fd(), POLLIN, 0}};
        // Exactly at the limit one more look is allowed; just after it the wait ends.
        SteadyClock::time_point wake = give_up + std::chrono::milliseconds(1);
        for (const PendingConnection& connection : pending) {
            watched.push_back({connection.socket.fd(), POLLIN, 0});
            wake = std::min(wake, connection.read_deadline);
        }
        if (::poll(watched.data(), watched.size(), poll_timeout_ms(now, wake)) < 0) {
            if (errno == EINTR) continue;
            return fail(io_error_text(errno));
        }
        now = SteadyClock::now();
        // Connections in the order they came: the first with a whole request wins.
        for (std::size_t i = 0; i < pending.size() && !served;) {
            TEROA_TRY(const Arrival arrival, take_arrived_bytes(pending[i], now));
            if (arrival == Arrival::incomplete) {
                ++i;
                continue;
            }
            if (arrival == Arrival::request) served = std::move(pending[i]);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (!served && (watched[0].revents & POLLIN) != 0)
            TEROA_CHECK(accept_waiting(listener, pending, timings.read));
    }
    // One connection decides: the others are dropped unanswered, as are those still waiting on
    // the listener when it closes.
    pending.clear();

    Result<GoogleOauthLoopbackResult> parsed =
        parse_oauth_callback_request(first_request_line(served->received), expected_state);
    if (!parsed.ok()) {
        write_all_ignoring_failure(served->socket.fd(),
                                   oauth_failure_response(oauth_failure_message(parsed.error())));
        close_gracefully(served->socket, timings.read);
        return parsed.failure();
    }
    write_all_ignoring_failure(served->socket.fd(), oauth_success_response());
    close_gracefully(served->socket, timings.read);
    listener.reset();
    if (shell.focus_main_window) shell.focus_main_window();
    return parsed;
}

}  // namespace teroa::signin
