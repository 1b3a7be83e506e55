/*
 * Answers the probe calls from public fields and logs each call with its argument before
 * returning. A test sets the fields between captures to script the next answers, then compares the
 * log to see what was asked, in which order and with which ids.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/foreground_probe.h"

namespace teroa::tracking::testing {

// A desktop that answers what the test wrote down, and remembers what it was asked.
class ScriptedProbe final : public platform::ForegroundProbe {
public:
    // The defaults describe a desktop on which a capture succeeds, so a test changes only the
    // answer it is about.
    std::optional<platform::ForegroundWindowId> window = 42;
    std::optional<std::string> title = std::string("Report.docx - Editor");
    std::uint32_t pid = 4321;
    // Holds either a path or a ProcessImageFailure.
    platform::ProcessImage image = std::string("C:\\Program Files\\Editor\\editor.exe");
    std::vector<std::string> asked;

    std::optional<platform::ForegroundWindowId> foreground_window() override {
        asked.push_back("window");
        return window;
    }
    std::optional<std::string> window_title(platform::ForegroundWindowId id) override {
        asked.push_back("title " + std::to_string(id));
        return title;
    }
    std::uint32_t window_process_id(platform::ForegroundWindowId id) override {
        asked.push_back("pid " + std::to_string(id));
        return pid;
    }
    platform::ProcessImage process_image_path(std::uint32_t process) override {
        asked.push_back("image " + std::to_string(process));
        return image;
    }
};

}  // namespace teroa::tracking::testing
