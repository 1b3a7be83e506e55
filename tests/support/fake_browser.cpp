/*
 * Plays a list of visits against a loopback listener and collects what comes back. open() starts
 * one thread per visit. Each thread connects, marks its slot in connected_, sends its pieces,
 * reads until the other side is done and stores the text in answers_ under its own index. One
 * mutex guards those slots and the recorded addresses, and a condition variable lets a visit wait
 * for the ones before it. answers() joins the threads before it copies the results.
 */
#include "fake_browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace teroa::testing {

namespace {

int connect_loopback(std::uint16_t port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt takes a fresh socket, because the state of one whose connect failed is
        // unspecified.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Everything until the other side closes, or until it has been quiet for a long while.
std::string read_to_end(int fd) {
    std::string out;
    char buffer[4096];
    while (true) {
        pollfd waiting{fd, POLLIN, 0};
        // A timeout of ten seconds and a poll error both end the reading, and what has arrived so
        // far is still returned.
        if (::poll(&waiting, 1, 10000) <= 0) break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
}

}  // namespace

std::string browser_request(const std::string& target) {
    return "GET " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1:3791\r\nUser-Agent: FakeBrowser/1.0\r\nAccept: text/html\r\n"
           "Connection: keep-alive\r\n\r\n";
}

FakeBrowser::FakeBrowser(std::uint16_t port, std::vector<BrowserVisit> visits)
    : port_(port), visits_(std::move(visits)), connected_(visits_.size(), false), answers_(visits_.size()) {}

FakeBrowser::~FakeBrowser() {
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

Status FakeBrowser::open(const std::string& url) {
    {
        std::lock_guard<std::mutex> held(mutex_);
        opened_.push_back(url);
    }
    if (open_failure_) return fail(*open_failure_);
    for (std::size_t i = 0; i < visits_.size(); ++i) {
        threads_.emplace_back([this, i] {
            const BrowserVisit& visit = visits_[i];
            std::this_thread::sleep_for(visit.delay_before_connect);
            if (visit.after_earlier_connections) {
                std::unique_lock<std::mutex> held(mutex_);
                connected_changed_.wait_for(held, std::chrono::seconds(30), [&] {
                    // Visit 2 waits for slots 0 and 1; for visit 0 the range is empty, so it goes
                    // on at once.
                    return std::all_of(connected_.begin(),
                                       connected_.begin() + static_cast<std::ptrdiff_t>(i),
                                       [](bool connected) { return connected; });
                });
            }
            const int fd = connect_loopback(port_);
            {
                std::lock_guard<std::mutex> held(mutex_);
                // Set even when connecting failed, so that later visits do not wait out their 30
                // seconds. The lock is needed although each thread has its own index, since
                // vector<bool> packs neighbours into shared words.
                connected_[i] = true;
            }
            connected_changed_.notify_all();
            if (fd < 0) return;
            for (std::size_t k = 0; k < visit.pieces.size(); ++k) {
                if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                (void)::send(fd, visit.pieces[k].data(), visit.pieces[k].size(), MSG_NOSIGNAL);
            }
            // Closes only the sending half, so the answer can still be read.
            if (visit.close_at_once) ::shutdown(fd, SHUT_WR);
            std::string answer = read_to_end(fd);
            ::close(fd);
            // Taken only after the reading, so a slow answer holds up no other visit.
            std::lock_guard<std::mutex> held(mutex_);
            answers_[i] = std::move(answer);
        });
    }
    return ok_status();
}

std::vector<std::string> FakeBrowser::answers() {
    // Joined before the mutex is taken: the threads need it to store their answers, and waiting
    // for them with it held would deadlock.
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    std::lock_guard<std::mutex> held(mutex_);
    return answers_;
}

std::vector<std::string> FakeBrowser::opened_urls() const {
    std::lock_guard<std::mutex> held(mutex_);
    return opened_;
}

}  // namespace teroa::testing
