/*
 * Looks up one local file by resource id with a single query, then turns the row into a record,
 * with its times as RFC 3339 text. The connection stays locked until the record is built.
 */
#include "files/resource_lookup.h"

#include "core/time.h"

namespace teroa::files {

Result<std::optional<LocalFileResourceRecord>> find_local_file_by_resource_id(
    store::LocalDbState& state, const LocalFileByResourceIdInput& input) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    // Several files may share a resource id, so the outer order and limit pick one. The left join
    // keeps a file that has no synced event; its last two columns are then null, which is why they
    // are read as optional.
    TEROA_TRY(
        sqlite::Statement query,
        lock->prepare("SELECT f.id, f.file_name, f.local_path, f.checksum, f.sync_status, f.size_bytes, "
                      "f.updated_at, "
                      "(SELECT COUNT(*) FROM local_file_events e WHERE e.local_file_id = f.id "
                      "AND e.event_type IN ('CREATED', 'UPDATED') AND e.status = 'SYNCED'), "
                      "latest.event_type, latest.created_at "
                      "FROM local_files f LEFT JOIN local_file_events latest ON latest.id = ("
                      "SELECT e.id FROM local_file_events e WHERE e.local_file_id = f.id "
                      "AND e.event_type IN ('CREATED', 'UPDATED') AND e.status = 'SYNCED' "
                      "ORDER BY e.created_at DESC LIMIT 1) "
                      "WHERE f.resource_id = ?1 ORDER BY f.updated_at DESC LIMIT 1"));
    TEROA_CHECK(query.bind(1, input.resource_id));
    TEROA_TRY(const bool found, query.step());
    // No match is a successful empty result, distinct from a database error.
    if (!found) return std::optional<LocalFileResourceRecord>{};
    LocalFileResourceRecord record;
    TEROA_TRY(record.local_file_id, query.text(0));
    TEROA_TRY(record.name, query.text(1));
    TEROA_TRY(record.path, query.text(2));
    TEROA_TRY(record.checksum, query.optional_text(3));
    TEROA_TRY(record.sync_status, query.text(4));
    TEROA_TRY(record.size_bytes, query.optional_integer(5));
    TEROA_TRY(const std::int64_t updated, query.integer(6));
    TEROA_TRY(const std::int64_t revisions, query.integer(7));
    TEROA_TRY(record.latest_event_type, query.optional_text(8));
    TEROA_TRY(const std::optional<std::int64_t> latest_at, query.optional_integer(9));
    record.resource_id = input.resource_id;
    // Revisions start at 1 even before anything is synced: counts of 0 and 1 both give 1, while 3
    // gives 3.
    record.revision_no = revisions >= 2 ? revisions : 1;
    if (latest_at.has_value()) record.latest_event_at = unix_millis_to_rfc3339(*latest_at);
    record.updated_at = unix_millis_to_rfc3339(updated);
    return std::optional<LocalFileResourceRecord>{std::move(record)};
}

}  // namespace teroa::files
