// Prints the Content-Security-Policy that the program sends with its pages, for the browser tests
// to serve the export under the very same policy.
#include <cstdio>

#include "config/asset_table.h"
#include "config/linked_web_assets.h"
#include "config/page_policy.h"

int main() {
    teroa::Result<teroa::EmbeddedAssetTable> table =
        teroa::EmbeddedAssetTable::load(teroa::linked_web_asset_bytes());
    if (!table.ok()) {
        std::fprintf(stderr, "%s\n", table.error().c_str());
        return 1;
    }
    const std::string policy =
        teroa::page_content_security_policy(table->script_hashes(), teroa::built_service_addresses());
    std::printf("%s\n", policy.c_str());
    return 0;
}
