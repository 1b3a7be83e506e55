#pragma once

#include <memory>
#include <optional>

#include "core/guarded.h"
#include "platform/app.h"
#include "platform/tray.h"
#include "text/file_text_extractor.h"

namespace teroa::app {

inline constexpr const char* tray_state_lock_failed = "app tray state lock failed";

// The built tray icon, kept for the life of the process.
using AppTrayState = Guarded<std::shared_ptr<platform::TrayIcon>>;

inline std::shared_ptr<AppTrayState> make_tray_state() {
    return std::make_shared<AppTrayState>(tray_state_lock_failed);
}

// Where the commands that need a file's text get it (the program registers its extraction pool).
struct DocumentTextSource {
    text::FileTextExtractor extract;
};

// The registered extractor; extraction in this process when none is registered.
inline text::FileTextExtractor document_text_extractor(platform::App& app) {
    if (const std::shared_ptr<DocumentTextSource> source = app.states().get<DocumentTextSource>();
        source && source->extract)
        return source->extract;
    return text::in_process_file_text_extractor();
}

}  // namespace teroa::app
