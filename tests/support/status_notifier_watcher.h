#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainLoop GMainLoop;

namespace teroa::testing {

// A StatusNotifierWatcher of our own on the session bus at `address`, as a panel runs one. It is
// served on a thread of its own, so that a tray's synchronous registration from the test's loop
// thread gets its answer. Dropping it leaves the bus, which releases the watcher's name.
class StatusNotifierWatcher {
public:
    explicit StatusNotifierWatcher(const std::string& address);
    ~StatusNotifierWatcher();
    StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
    StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

    // Whether it owns the watcher's name (false when another process had it first).
    bool owns_name() const { return owns_name_; }
    // The bus name of the item registered last, once there is one, and how many registrations came.
    std::string registered() const;
    int registrations() const;
    GDBusConnection* connection() const { return connection_; }

private:
    void serve();

    std::string address_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool owns_name_ = false;
    std::string item_;
    int registrations_ = 0;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
};

}  // namespace teroa::testing
