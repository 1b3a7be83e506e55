#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/result.h"

// Which names never enter the index, and the walk that lists a managed folder's files.
namespace teroa::files {

// Dot names, "~$" office lock files, "node_modules", ".tmp"/".temp" and ".sb-" names.
// Byte-exact and case-sensitive; an empty name is never ignored.
bool is_ignored_name(std::string_view name);

// True when any component of the path is an ignored name. Repeated separators and inner "."
// elements make no component; ".." does, and is ignored like any dot name.
bool is_ignored_path(const std::filesystem::path& path);

// Appends, depth first and in listing order, every regular file below `folder` whose name and
// whole path pass the ignore rule. Ignored directories are not entered; links are neither
// followed nor listed; FIFOs, sockets and devices are never listed, so nothing later opens one.
// The first listing failure ends the walk with the system's text; `files` then keeps what was
// appended before it, for the caller to drop.
Status walk_managed_folder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files);

}  // namespace teroa::files
