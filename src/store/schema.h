#pragma once

#include <string>

#include "core/result.h"

namespace teroa::sqlite {
class Connection;
}

namespace teroa::store {

// The one script that creates every table and index of the program.
const std::string& schema_script();

// Runs the script on the shared connection, then adds the outbox column error_message where an
// older database lacks it, and builds the search side index where it is missing. The first
// failing statement ends the step with SQLite's text.
Status run_schema(sqlite::Connection& connection);

}  // namespace teroa::store
