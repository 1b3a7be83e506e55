#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"

// A stand-in for the system browser behind an opener seam: open() records the address and starts
// scripted visits to a loopback port, each on its own connection.
namespace teroa::testing {

struct BrowserVisit {
    std::chrono::milliseconds delay_before_connect{0};
    // Sent in this order with a short pause between them; none: the connection stays silent.
    std::vector<std::string> pieces;
    // Finish our side once the pieces are sent (at once when there are none) instead of keeping
    // it open.
    bool close_at_once = false;
    // Connect only once every earlier visit of the list has connected.
    bool after_earlier_connections = false;
};

class FakeBrowser {
public:
    FakeBrowser(std::uint16_t port, std::vector<BrowserVisit> visits);
    ~FakeBrowser();
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    // Makes open() fail with this text, without any visit.
    void fail_open_with(std::string text) { open_failure_ = std::move(text); }

    Status open(const std::string& url);

    // Waits for the visits; each answer is everything the listener sent on that connection
    // ("" when it sent nothing), in the order of the visits.
    std::vector<std::string> answers();
    std::vector<std::string> opened_urls() const;

private:
    std::uint16_t port_;
    std::vector<BrowserVisit> visits_;
    std::optional<std::string> open_failure_;
    mutable std::mutex mutex_;
    std::condition_variable connected_changed_;
    std::vector<bool> connected_;  // by visit: has it connected (or given up trying)?
    std::vector<std::string> opened_;
    std::vector<std::string> answers_;
    std::vector<std::thread> threads_;
};

// A browser request for a target on the loopback listener, as a browser writes it.
std::string browser_request(const std::string& target);

}  // namespace teroa::testing
