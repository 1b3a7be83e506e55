/*
 * Exercises activity capture from consent through a scripted desktop to the stored focus row and
 * the JSON reply, then the two text helpers on their own. Consent is held outside the fixture, so
 * set up grants it and tear down withdraws it. A capture passes the consent gate, asks the probe
 * for window, title, pid and image, and then updates the row in local_activity_focus. The dwell
 * seconds come from that row and the fixture clock, which a test moves by assigning now_ms_.
 */
#include "tracking/activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_probe.h"
#include "tracking_fixture.h"

namespace teroa::tracking {
namespace {

class ActivityTest : public testing::TrackingTest {
protected:
    void SetUp() override {
        TrackingTest::SetUp();
        set_activity_context_consent({true});
    }
    // Consent is set through a free function and outlives the fixture object, so without this the
    // next test in the process could start with it granted.
    void TearDown() override { set_activity_context_consent({false}); }

    // Turns a success into its JSON and a failure into "error: " plus its text, so one string
    // comparison covers both outcomes.
    std::string capture() { return reply(read_activity_context(db(), probe_)); }
    // Gives one "|"-joined string per row, with a null column written as NULL. An empty vector
    // means that nothing has been stored yet.
    std::vector<std::string> focus_row() {
        return rows(
            "SELECT app_name, window_title, focus_started_ms, last_seen_ms FROM local_activity_focus");
    }

    testing::ScriptedProbe probe_;
};

TEST_F(ActivityTest, ConsentIsAnsweredWithItsTimeAndGatesTheCapture) {
    EXPECT_EQ(reply(Result<ActivityContextConsentResult>(
                  set_activity_context_consent(input<ActivityContextConsentInput>(R"({"enabled":false})")))),
              R"({"enabled":false,"updatedAt":"2023-11-14T22:13:20.123+00:00"})");
    // The refusal has to come before any side effect: the empty asked list shows that the desktop
    // was not queried, and the empty result shows that no row was written.
    EXPECT_FALSE(activity_context_consent());
    EXPECT_EQ(capture(), "error: activity capture requires ACTIVITY_CONTEXT consent");
    EXPECT_TRUE(probe_.asked.empty());
    EXPECT_TRUE(focus_row().empty());

    // The input also decodes from an array by position, so [true] means the same as
    // {"enabled":true}.
    EXPECT_EQ(record::encode(set_activity_context_consent(input<ActivityContextConsentInput>("[true]"))),
              R"({"enabled":true,"updatedAt":"2023-11-14T22:13:20.123+00:00"})");
    // A first sighting has no earlier start to count from, so the duration is 0. The app name
    // "editor" is the probe's default image path without its folders and its .exe.
    EXPECT_EQ(capture(), R"({"appName":"editor","windowTitle":"Report.docx - Editor","durationSeconds":0,)"
                         R"("capturedAt":"2023-11-14T22:13:20.123+00:00"})");
}

// Both inputs fail while decoding, before there is a value to pass on as consent. The messages
// name the command and either the missing field or the wrong type.
TEST_F(ActivityTest, ConsentInputMustHoldABoolean) {
    EXPECT_EQ(
        reply(decode_input<ActivityContextConsentInput>("{}", "set_activity_context_consent")),
        "error: invalid args `input` for command `set_activity_context_consent`: missing field `enabled`");
    EXPECT_EQ(reply(decode_input<ActivityContextConsentInput>(R"({"enabled":"yes"})",
                                                              "set_activity_context_consent")),
              "error: invalid args `input` for command `set_activity_context_consent`: invalid type: string "
              "\"yes\", expected a boolean");
}

TEST_F(ActivityTest, TheDesktopIsAskedInOrderAndTheSnapshotKeepsItsKeyOrder) {
    // The title ends in U+3000, an ideographic space, which is trimmed along with the plain
    // spaces.
    probe_.title = "  Quarterly plan \xE3\x80\x80";
    probe_.image = std::string("/opt/Tools/Writer.bin");
    EXPECT_EQ(capture(), R"({"appName":"Writer","windowTitle":"Quarterly plan","durationSeconds":0,)"
                         R"("capturedAt":"2023-11-14T22:13:20.123+00:00"})");
    // The window id 42 is passed on to the title and pid questions, and the pid 4321 from the
    // third answer is passed to the image question.
    EXPECT_EQ(probe_.asked, (std::vector<std::string>{"window", "title 42", "pid 42", "image 4321"}));
    // For a new pair, focus start and last seen are the same instant.
    EXPECT_EQ(focus_row(), std::vector<std::string>{"Writer|Quarterly plan|1700000000123|1700000000123"});
}

TEST_F(ActivityTest, EachMissingAnswerHasItsTextAndLeavesTheFocusRow) {
    // The seeded row has values no capture here would produce, so a failed capture that touched it
    // would show in the last check.
    exec("INSERT INTO local_activity_focus VALUES (1, 'before', NULL, 5, 6)");
    struct Case {
        std::optional<platform::ForegroundWindowId> window;
        std::uint32_t pid;
        platform::ProcessImage image;
        const char* text;
    };
    // The earliest missing answer decides the text: the first case fails on the window although a
    // pid and an image are set. An empty path counts as a failed query, while a path that yields
    // no name counts as an empty path: a bare drive root, a trailing "..", or a stem of spaces
    // only. The largest pid checks that it is printed as unsigned.
    const std::vector<Case> cases = {
        {std::nullopt, 7, std::string("/bin/x"), "foreground window was not available"},
        {42, 0, std::string("/bin/x"), "foreground process id was not available"},
        {42, 77, platform::ProcessImageFailure::open_failed,
         "foreground process name was not available for pid 77: OpenProcess failed"},
        {42, 77, platform::ProcessImageFailure::query_failed,
         "foreground process name was not available for pid 77: process image query failed"},
        {42, 77, std::string(),
         "foreground process name was not available for pid 77: process image query failed"},
        {42, 77, std::string("C:\\"),
         "foreground process name was not available for pid 77: process image path was empty"},
        {42, 77, std::string("/usr/bin/.."),
         "foreground process name was not available for pid 77: process image path was empty"},
        {42, 77, std::string("/usr/bin/   .exe"),
         "foreground process name was not available for pid 77: process image path was empty"},
        {42, 4294967295u, platform::ProcessImageFailure::open_failed,
         "foreground process name was not available for pid 4294967295: OpenProcess failed"},
    };
    for (const Case& c : cases) {
        probe_.window = c.window;
        probe_.pid = c.pid;
        probe_.image = c.image;
        EXPECT_EQ(capture(), std::string("error: ") + c.text);
    }
    EXPECT_EQ(focus_row(), std::vector<std::string>{"before|NULL|5|6"});
}

// Four logged questions show that the store's lock is taken only after the desktop has given its
// answers.
TEST_F(ActivityTest, APoisonedStoreFailsAfterTheDesktopWasAsked) {
    db().poison_for_test();
    EXPECT_EQ(capture(), "error: db lock failed");
    EXPECT_EQ(probe_.asked.size(), 4u);
}

TEST_F(ActivityTest, DwellCountsWholeSecondsWhileTheSamePairStaysInFront) {
    struct Step {
        std::int64_t at_ms;
        const char* image;
        std::optional<std::string> title;
        std::int64_t seconds;
    };
    const std::int64_t t0 = 1700000000000;
    // Each step works on the row left by the one before, so the order matters. The start moves
    // only when the app name or the cleaned title changes. For example, "B" starts at +11000; the
    // step at +5000 would give -6 s and is held at 0, +13000 gives 2, and +20000 gives 9 because
    // only the file stem of the image is compared. Fractions are dropped: 6399 ms is 6 s.
    const std::vector<Step> steps = {
        {t0, "C:\\Apps\\Editor.exe", "A", 0},
        {t0 + 5400, "C:\\Apps\\Editor.exe", "A", 5},
        {t0 + 6399, "C:\\Apps\\Editor.exe", "A", 6},
        {t0 + 7000, "C:\\Apps\\editor.exe", "A", 0},  // letter case counts
        {t0 + 7999, "C:\\Apps\\editor.exe", "A", 0},  // 999 ms
        {t0 + 8000, "C:\\Apps\\editor.exe", std::nullopt, 0},
        {t0 + 10000, "C:\\Apps\\editor.exe", "   ", 2},  // a blank title is no title, as before
        {t0 + 11000, "C:\\Apps\\editor.exe", "B", 0},
        {t0 + 5000, "C:\\Apps\\editor.exe", "B", 0},    // clock set back: never negative
        {t0 + 13000, "C:\\Apps\\editor.exe", "B", 2},   // the start stayed where it was
        {t0 + 20000, "D:\\Other\\editor.exe", "B", 9},  // the same name from elsewhere is the same app
        {t0 + 21000, "C:\\Apps\\viewer.exe", "B", 0},
    };
    for (const Step& step : steps) {
        now_ms_ = step.at_ms;
        probe_.image = std::string(step.image);
        probe_.title = step.title;
        const auto snapshot = read_activity_context(db(), probe_);
        // Fatal, because the next check dereferences the snapshot.
        ASSERT_TRUE(snapshot.ok()) << snapshot.error();
        EXPECT_EQ(snapshot->duration_seconds, step.seconds) << "at +" << step.at_ms - t0;
    }
    // The last step changed the app, so both times are t0 + 21000 and nothing of the earlier pairs
    // remains.
    EXPECT_EQ(focus_row(), std::vector<std::string>{"viewer|B|1700000021000|1700000021000"});
}

// Withdrawing consent stops captures but does not end the dwell. The start stays at 1000000, the
// refused capture leaves it alone, and the next one at 1061000 counts the full 61 seconds.
TEST_F(ActivityTest, TheFocusRowSurvivesAConsentChange) {
    now_ms_ = 1000000;
    ASSERT_TRUE(read_activity_context(db(), probe_).ok());
    set_activity_context_consent({false});
    EXPECT_EQ(capture(), "error: activity capture requires ACTIVITY_CONTEXT consent");
    set_activity_context_consent({true});
    now_ms_ = 1000000 + 61000;
    const auto snapshot = read_activity_context(db(), probe_);
    ASSERT_TRUE(snapshot.ok());
    EXPECT_EQ(snapshot->duration_seconds, 61);
}

TEST(ImageFileStem, TakesTheLastComponentWithoutItsLastExtension) {
    struct Case {
        const char* path;
        std::optional<std::string> stem;
    };
    // Both slashes separate components, whatever platform the test runs on, and a drive prefix is
    // no part of the name. Trailing separators and "." components are skipped, so
    // "/opt/app/./tool.exe/." comes down to "tool.exe" and then "tool". A leading dot does not
    // start an extension, which keeps ".hidden" whole. A root, a bare drive, an empty path or a
    // final ".." has no stem.
    const std::vector<Case> cases = {
        {"C:\\Program Files\\Editor\\editor.exe", "editor"},
        {"C:\\Tools\\archive.tar.exe", "archive.tar"},
        {"/usr/bin/editor", "editor"},
        {"C:/Mixed\\Path/Editor.EXE", "Editor"},
        {"/home/user/.hidden", ".hidden"},
        {"/home/user/.hidden.exe", ".hidden"},
        {"/opt/app/name.", "name"},
        {"/opt/app/bin/", "bin"},
        {"/opt/app/./tool.exe/.", "tool"},
        {"C:editor.exe", "editor"},
        {"editor", "editor"},
        {"C:", std::nullopt},
        {"C:\\", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"/usr/bin/..", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_file_stem(c.path), c.stem) << c.path;
}

TEST(CleanWindowTitle, TrimsWhiteSpaceAndMakesBlankTitlesNull) {
    struct Case {
        std::optional<std::string> raw;
        std::optional<std::string> title;
    };
    // Trimming follows Unicode white space, not just ASCII. A byte that is not valid UTF-8 becomes
    // U+FFFD and the rest of the title is kept.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"\xE3\x80\x80", std::nullopt},  // U+3000 is white space too
        {"  Inbox - Mail  ", "Inbox - Mail"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"\xE2\x80\x8BZero width", "\xE2\x80\x8BZero width"},  // U+200B is not white space
    };
    for (const Case& c : cases)
        EXPECT_EQ(clean_window_title(c.raw), c.title) << c.raw.value_or("(none)");
}

}  // namespace
}  // namespace teroa::tracking
