/*
 * Answers HTTP requests from a queue of prepared answers, on one background thread that handles a
 * single connection at a time. The constructor binds and listens before it starts the thread, so
 * clients can connect as soon as it returns. serve() accepts connections and hands each to
 * handle(), which parses the request, records it, takes the front answer and writes it with its
 * delays. The script and the recorded requests are shared with the test's thread under one mutex.
 * The destructor ends the loop through a pipe.
 */
#include "fake_http_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace teroa::testing {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

void send_all(int fd, std::string_view data) {
    // send() may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
    // client that has gone away into an error here instead of a SIGPIPE that would end the test
    // process.
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted) return value;
    }
    return std::nullopt;
}

FakeHttpService::FakeHttpService() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname() below reads back which one it was.
    address.sin_port = 0;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener_, 16) < 0 || ::pipe2(wake_, O_CLOEXEC) < 0)
        throw std::runtime_error("fake service could not listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, since serve() uses the listener and the pipe without a lock.
    thread_ = std::thread([this] { serve(); });
}

FakeHttpService::~FakeHttpService() {
    // The byte makes the pipe readable and so wakes the endless poll in serve(). A connection
    // being handled is finished first, and the descriptors are closed only after the join, when
    // the thread no longer uses them.
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void FakeHttpService::script(ScriptedAnswer answer) {
    std::lock_guard<std::mutex> held(mutex_);
    script_.push_back(std::move(answer));
}

void FakeHttpService::script_body(std::string body) {
    ScriptedAnswer answer;
    answer.body = std::move(body);
    script(std::move(answer));
}

std::string FakeHttpService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> FakeHttpService::requests() const {
    std::lock_guard<std::mutex> held(mutex_);
    return requests_;
}

void FakeHttpService::serve() {
    while (true) {
        pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0) continue;
        // Checked before accepting, so a connection still waiting at shutdown is not taken up.
        if ((waiting[1].revents & POLLIN) != 0) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        handle(connection);
        ::close(connection);
    }
}

void FakeHttpService::handle(int connection) {
    std::string received;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        // A client that leaves before the blank line is not recorded and uses up no scripted
        // answer.
        if (got <= 0) return;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    RecordedRequest request;
    const std::string head = received.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    request.request_line = head.substr(0, line_end);
    std::size_t content_length = 0;
    // line_end is the CRLF before the line to be read. For "GET / HTTP/1.1", CRLF, "Host: x" it
    // starts at 14, so the header begins at 16; no further CRLF is found, which makes line_end
    // npos and ends the loop after this header.
    while (line_end != std::string::npos) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line =
            head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
        if (lower(line.substr(0, colon)) == "content-length")
            content_length = std::strtoul(value.c_str(), nullptr, 10);
    }
    // The reads above may already have fetched part of the body; it starts after the four bytes of
    // the blank line.
    request.body = received.substr(head_end + 4);
    while (request.body.size() < content_length) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        // A body that ends early is recorded as far as it came.
        if (got <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(got));
    }

    ScriptedAnswer answer;
    {
        // Recording and taking the answer happen under one lock and before the delays, so a test
        // can see the request while its answer is still held back.
        std::lock_guard<std::mutex> held(mutex_);
        requests_.push_back(std::move(request));
        if (script_.empty()) {
            answer.status = 500;
            answer.body = "no scripted answer";
        } else {
            answer = std::move(script_.front());
            script_.pop_front();
        }
    }
    // The dropped request has been recorded and its answer used up by now.
    if (answer.drop_connection) return;
    std::this_thread::sleep_for(answer.delay_before_headers);
    std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " Scripted\r\n";
    // With truncate_body, "abc" is announced as 103 bytes, so the client sees the connection close
    // 100 bytes short.
    const std::size_t announced = answer.body.size() + (answer.truncate_body ? 100 : 0);
    response += "Content-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n";
    for (const std::string& line : answer.extra_headers)
        response += line + "\r\n";
    response += "\r\n";
    // The head goes out on its own so that delay_before_body falls between it and the body.
    send_all(connection, response);
    std::this_thread::sleep_for(answer.delay_before_body);
    send_all(connection, answer.body);
}

}  // namespace teroa::testing
