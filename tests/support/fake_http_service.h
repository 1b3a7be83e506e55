#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A scripted HTTP/1.1 server on an ephemeral loopback port: each connection takes the next answer
// of the script and is recorded.
namespace teroa::testing {

struct ScriptedAnswer {
    long status = 200;
    std::string body;
    std::vector<std::string> extra_headers;  // whole lines without CRLF, e.g. "Location: /x"
    std::chrono::milliseconds delay_before_headers{0};
    std::chrono::milliseconds delay_before_body{0};
    bool drop_connection = false;  // close after reading the request, without an answer
    // Announce more body bytes than are sent, then close: the body breaks off.
    bool truncate_body = false;
};

struct RecordedRequest {
    std::string request_line;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (ASCII case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

class FakeHttpService {
public:
    FakeHttpService();
    ~FakeHttpService();
    FakeHttpService(const FakeHttpService&) = delete;
    FakeHttpService& operator=(const FakeHttpService&) = delete;

    void script(ScriptedAnswer answer);
    // A 200 answer with this body.
    void script_body(std::string body);

    std::uint16_t port() const { return port_; }
    std::string base_url() const;
    std::vector<RecordedRequest> requests() const;

private:
    void serve();
    void handle(int connection);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::deque<ScriptedAnswer> script_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

}  // namespace teroa::testing
