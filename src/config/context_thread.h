#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "config/app_config.h"
#include "core/result.h"

namespace teroa {

inline constexpr std::size_t kContextThreadStackBytes = std::size_t{8} * 1024 * 1024;

// Runs `work` on a thread of its own with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack: " and the system's error when no such thread starts.
Status run_on_context_thread(const std::function<void()>& work);

using AppContextBuilder = std::function<Result<AppContext>(EmbeddedAssetTable)>;

// Start-up's one call: builds the context once on the context thread. Either failure writes one
// line to the standard error stream and ends the program with exit code 101.
AppContext build_app_context_or_exit(EmbeddedAssetTable assets,
                                     const AppContextBuilder& builder = build_app_context);

// The same from the table's bytes (usually linked_web_asset_bytes()): a damaged table ends the
// program the same way before the context thread starts.
AppContext build_app_context_or_exit(std::span<const std::byte> table_bytes,
                                     const AppContextBuilder& builder = build_app_context);

}  // namespace teroa
