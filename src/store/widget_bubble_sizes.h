#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "core/result.h"
#include "store/sqlite.h"

// The bubble sizes that survive a restart: written when a resize is committed, read once at start.
namespace teroa::store {

// Called with the caller's lock of the shared connection held; takes no lock itself.
Status store_widget_bubble_size(sqlite::Connection& connection, std::string_view bubble_type,
                                std::int64_t width, std::int64_t height);

// Receives one stored size as read (bubble type as stored, width, height); the widget side clamps
// it and remembers it in its size table.
using StoredBubbleSizeSink = std::function<void(const std::string& bubble_type, double width, double height)>;

// Reads every row before handing any to `apply`, so that a bad row applies none. A failure is one
// line on `errors`, "failed to load widget bubble sizes: " and the text; start-up goes on.
void load_widget_bubble_sizes(sqlite::Connection& connection, const StoredBubbleSizeSink& apply,
                              std::ostream& errors);

}  // namespace teroa::store
