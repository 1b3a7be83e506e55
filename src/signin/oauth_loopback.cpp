#include "signin/oauth_loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <utility>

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

enum class ReadOutcome { received, silent };

// One read of at most 8192 bytes; what it brings is all that is looked at.
Result<std::pair<ReadOutcome, std::string>> read_once(const Socket& connection,
                                                      std::chrono::milliseconds limit) {
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(limit.count() / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    // Without the limit a silent peer would block forever; failing to set it is not fatal.
    (void)::setsockopt(connection.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::array<char, read_buffer_size> buffer{};
    while (true) {
        const ssize_t got = ::recv(connection.fd(), buffer.data(), buffer.size(), 0);
        if (got >= 0)
            return std::pair{ReadOutcome::received,
                             std::string(buffer.data(), static_cast<std::size_t>(got))};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::pair{ReadOutcome::silent, std::string()};
        return fail(io_error_text(errno));
    }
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

    const SteadyClock::time_point start = SteadyClock::now();
    while (true) {
        if (SteadyClock::now() - start > timings.overall) return fail("Tauri OAuth loopback timed out");
        Socket connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.valid()) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
                std::this_thread::sleep_for(timings.accept_poll);
                continue;
            }
            return fail(io_error_text(errno));
        }
        const Status blocking = set_non_blocking(connection.fd(), false);
        if (!blocking.ok()) return fail("could not prepare Tauri OAuth callback socket: " + blocking.error());
        TEROA_TRY(const auto read, read_once(connection, timings.read));
        // A browser may open a spare connection before the real one and leave it idle: such a
        // connection decides nothing and the wait goes on.
        if (read.first == ReadOutcome::silent) continue;

        Result<GoogleOauthLoopbackResult> parsed =
            parse_oauth_callback_request(first_request_line(read.second), expected_state);
        if (!parsed.ok()) {
            write_all_ignoring_failure(connection.fd(),
                                       oauth_failure_response(oauth_failure_message(parsed.error())));
            close_gracefully(connection, timings.read);
            return parsed.failure();
        }
        write_all_ignoring_failure(connection.fd(), oauth_success_response());
        close_gracefully(connection, timings.read);
        listener.reset();
        if (shell.focus_main_window) shell.focus_main_window();
        return parsed;
    }
}

}  // namespace teroa::signin
