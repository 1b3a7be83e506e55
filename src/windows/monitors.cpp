#include "windows/monitors.h"

#include "core/json.h"
#include "core/record.h"
#include "core/unicode.h"
#include "windows/preference_files.h"

namespace teroa::windows {

namespace {

bool same_monitor(const platform::Monitor& a, const platform::Monitor& b) {
    return a.name == b.name && a.position == b.position && a.size == b.size;
}

struct StoredMonitorPreference {
    std::string preferred_monitor_id;
    static constexpr std::string_view record_name = "StoredMonitorPreference";
    static constexpr auto fields() {
        return std::tuple{
            record::field("preferredMonitorId", &StoredMonitorPreference::preferred_monitor_id)};
    }
};

}  // namespace

std::string monitor_id_for(const platform::Monitor& monitor, std::size_t index) {
    if (monitor.name && !unicode::is_blank(*monitor.name)) return *monitor.name;
    return "monitor-" + std::to_string(index + 1);
}

Result<std::optional<IdentifiedMonitor>> pick_primary_monitor(platform::App& app) {
    TEROA_TRY(std::vector<platform::Monitor> listed, app.monitors());
    TEROA_TRY(std::optional<platform::Monitor> primary, app.primary_monitor());
    if (!primary) {
        if (listed.empty()) return std::optional<IdentifiedMonitor>{};
        return std::optional<IdentifiedMonitor>{IdentifiedMonitor{listed[0], monitor_id_for(listed[0], 0)}};
    }
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (same_monitor(listed[i], *primary))
            return std::optional<IdentifiedMonitor>{
                IdentifiedMonitor{*primary, monitor_id_for(listed[i], i)}};
    return std::optional<IdentifiedMonitor>{IdentifiedMonitor{*primary, primary_monitor_id}};
}

Result<std::optional<IdentifiedMonitor>> resolve_monitor_by_id(platform::App& app, const std::string& id) {
    TEROA_TRY(std::vector<platform::Monitor> listed, app.monitors());
    if (id != primary_monitor_id)
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (monitor_id_for(listed[i], i) == id)
                return std::optional<IdentifiedMonitor>{IdentifiedMonitor{listed[i], id}};
    return pick_primary_monitor(app);
}

Result<std::optional<platform::Monitor>> pick_preferred_monitor(platform::App& app, const std::string& id) {
    TEROA_TRY(std::optional<IdentifiedMonitor> found, resolve_monitor_by_id(app, id));
    if (!found) return std::optional<platform::Monitor>{};
    return std::optional<platform::Monitor>{found->monitor};
}

Result<std::string> read_preferred_monitor_id(SharedMonitorPreferenceStore& store) {
    TEROA_TRY(auto locked, store.lock());
    return locked->preferred_monitor_id;
}

Result<std::string> load_monitor_preference(platform::App& app) {
    Result<std::filesystem::path> dir = app.config_dir();
    if (!dir.ok()) return fail("app_config_dir resolve failed: " + dir.error());
    TEROA_TRY(std::optional<std::string> text, read_preference_file(*dir / monitor_preference_file_name));
    if (!text) return std::string(primary_monitor_id);
    TEROA_TRY(json::Value value, json::parse(skip_byte_order_marks(*text)));
    TEROA_TRY(StoredMonitorPreference stored, record::decode<StoredMonitorPreference>(value));
    if (unicode::is_blank(stored.preferred_monitor_id)) return std::string(primary_monitor_id);
    return stored.preferred_monitor_id;
}

}  // namespace teroa::windows
