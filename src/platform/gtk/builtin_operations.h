#pragma once

#include <string>

#include "core/json.h"
#include "core/result.h"

namespace teroa::platform::gtk {

class GtkApp;
class GtkWebWindow;

// The framework's own operations that pages name "plugin:<module>|<operation>": the event system
// between windows, the queries and the drag of the calling window, and notifications. The
// permission check has passed before one runs. The reply is JSON text; an unknown name answers
// "Command {} not found". Loop thread.
Result<std::string> run_builtin_operation(GtkApp& app, GtkWebWindow& window, const std::string& name,
                                          const json::Value& args);

}  // namespace teroa::platform::gtk
