#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "store/sqlite.h"

// The outbox rows of file events: one row per event, found by a key made from the event's id, so
// that staging an event again always reaches the same row.
namespace teroa::files {

inline constexpr std::string_view file_event_operation = "local_file_event";

// "local-file-event:" followed by the event id.
std::string file_event_outbox_key(std::string_view event_id);

// What the service made of an event, as far as its outbox row is concerned.
enum class FileEventOutcome { synced, failed };

// Records the outcome on the event's outbox row: "SENT", or "FAILED" with one more retry. An
// event without an outbox row is no error.
Status mark_file_event_outbox_row(sqlite::Connection& db, std::string_view event_id, FileEventOutcome outcome,
                                  std::int64_t now);

}  // namespace teroa::files
