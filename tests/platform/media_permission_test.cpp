// The microphone decision of the GTK backend; a build without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/media_permission.h"

namespace teroa::platform::gtk {
namespace {

struct Case {
    MediaRequestKind kind;
    std::string page_origin;
    bool granted;
};

TEST(MediaPermission, OnlyTheShellsOwnPagesMayCapture) {
    const std::string own = "teroa://localhost";
    const Case cases[] = {
        {MediaRequestKind::user_media, "teroa://localhost", true},
        {MediaRequestKind::device_info, "teroa://localhost", true},
        {MediaRequestKind::user_media, "https://foreign.invalid", false},
        {MediaRequestKind::device_info, "https://foreign.invalid", false},
        // Same host, other scheme or port: another origin.
        {MediaRequestKind::user_media, "https://localhost", false},
        {MediaRequestKind::user_media, "teroa://localhost:8080", false},
        {MediaRequestKind::user_media, "teroa://localhost.evil", false},
        {MediaRequestKind::user_media, "null", false},
        {MediaRequestKind::user_media, "", false},
        // Our own pages ask for nothing else.
        {MediaRequestKind::other, "teroa://localhost", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grants_media_permission(c.kind, c.page_origin, own), c.granted) << c.page_origin;
}

TEST(MediaPermission, AShellWithoutAnOriginGrantsNothing) {
    EXPECT_FALSE(grants_media_permission(MediaRequestKind::user_media, "null", "null"));
    EXPECT_FALSE(grants_media_permission(MediaRequestKind::user_media, "", ""));
}

}  // namespace
}  // namespace teroa::platform::gtk

#endif
