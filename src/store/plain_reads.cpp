#include "store/plain_reads.h"

#include <string>

namespace teroa::store {

PlainReads::PlainReads(sqlite::Connection& db) : db_(db) {
    // Any failure leaves the mapping as it is: the statements then only read more slowly.
    Result<sqlite::Statement> query = db.prepare("PRAGMA mmap_size");
    if (!query.ok()) return;
    const Result<bool> found = query->step();
    if (!found.ok() || !*found) return;
    const Result<std::int64_t> size = query->integer(0);
    if (!size.ok() || *size <= 0) return;
    if (db.execute_batch("PRAGMA mmap_size = 0").ok()) mapped_bytes_ = *size;
}

PlainReads::~PlainReads() {
    if (mapped_bytes_ > 0) (void)db_.execute_batch("PRAGMA mmap_size = " + std::to_string(mapped_bytes_));
}

}  // namespace teroa::store
