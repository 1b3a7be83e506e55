// Prints the Content-Security-Policy that the program sends with its pages, for the browser tests
// to serve the export under the very same policy: for the build's service addresses, or for the
// ones given (print_page_policy [service-origin [realtime-url]]), such as the fake service's.
#include <cstdio>

#include "config/asset_table.h"
#include "config/linked_web_assets.h"
#include "config/page_policy.h"

int main(int argc, char** argv) {
    teroa::Result<teroa::EmbeddedAssetTable> table =
        teroa::EmbeddedAssetTable::load(teroa::linked_web_asset_bytes());
    if (!table.ok()) {
        std::fprintf(stderr, "%s\n", table.error().c_str());
        return 1;
    }
    const teroa::ServiceAddresses service = argc > 1
                                                ? teroa::service_addresses(argv[1], argc > 2 ? argv[2] : "")
                                                : teroa::built_service_addresses();
    const std::string policy = teroa::page_content_security_policy(table->script_hashes(), service);
    std::printf("%s\n", policy.c_str());
    return 0;
}
