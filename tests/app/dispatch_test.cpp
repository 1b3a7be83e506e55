/*
 * Exercises how a page's call is turned into an answer: on the calling thread or as a task, with
 * argument and body errors, and for specs that cannot be run. Most tests build their own
 * CommandSpec around a small wrapper, pass it to dispatch_to with a responder from Answers, and
 * wait there for the outcome. The task tests share two globals with blocking_wrapper and must
 * point release_task at a live promise before they dispatch. The last test turns to the real table
 * and checks which commands may be answered without blocking.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/command_table.h"
#include "platform/headless/headless_app.h"

namespace teroa::app {
namespace {

// The wrapper is a plain function that receives only the CommandCall, so the tests reach it
// through these globals.
std::promise<void>* release_task = nullptr;
std::thread::id task_thread;

// Notes its thread, then waits until the test fulfils the promise, and only then reads the url
// argument. get_future may be called once per promise, so each dispatch of this wrapper needs a
// fresh one.
CommandReply blocking_wrapper(CommandCall& call) {
    task_thread = std::this_thread::get_id();
    release_task->get_future().wait();
    TEROA_TRY(std::string text, call.input<std::string>("url"));
    return record::encode(text);
}

CommandReply failing_wrapper(CommandCall&) { return fail("body failed"); }

// Collects outcomes that may arrive on another thread. The responder keeps a pointer to this
// object, so it must outlive any task that can still answer.
struct Answers {
    std::mutex mutex;
    std::vector<platform::CallOutcome> got;
    std::condition_variable changed;
    platform::Responder responder() {
        return platform::Responder([this](platform::CallOutcome outcome) {
            std::lock_guard<std::mutex> held(mutex);
            got.push_back(std::move(outcome));
            changed.notify_all();
        });
    }
    // Returns how many answers are held once count is reached or five seconds have passed.
    // Expecting 0 from wait_for(1) therefore takes the full five seconds when it succeeds.
    std::size_t wait_for(std::size_t count) {
        std::unique_lock<std::mutex> held(mutex);
        changed.wait_for(held, std::chrono::seconds(5), [&] { return got.size() >= count; });
        return got.size();
    }
};

platform::PageCall page_call(const char* name, const char* args) {
    platform::PageCall call;
    call.name = name;
    call.args.value = *json::parse(args);
    call.window_label = "main";
    return call;
}

TEST(Dispatch, TaskCommandReturnsAtOnceAndAnswersOnceWhenItsTaskEnds) {
    platform::headless::HeadlessApp app;
    CommandSpec spec{"slow_task", ArgSource::url, "", {}, "text", Runs::task, &blocking_wrapper};
    std::promise<void> release;
    release_task = &release;
    Answers answers;
    ASSERT_TRUE(dispatch_to(app, &spec, page_call("slow_task", R"({"url":"done"})"), answers.responder()));
    // The dispatching thread is free while the task waits.
    EXPECT_EQ(answers.wait_for(1), 0u);
    release.set_value();
    ASSERT_EQ(answers.wait_for(1), 1u);
    // Once the workers are idle no further answer can come from the task, so the size check below
    // would see a second one, and got can be read without its lock.
    app.workers().wait_idle();
    EXPECT_NE(task_thread, std::this_thread::get_id());
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_TRUE(answers.got[0].ok);
    EXPECT_EQ(answers.got[0].body, "\"done\"");
}

TEST(Dispatch, TaskArgumentFailuresArriveFromTheTask) {
    platform::headless::HeadlessApp app;
    CommandSpec spec{"slow_task", ArgSource::url, "", {}, "text", Runs::task, &blocking_wrapper};
    std::promise<void> release;
    // Fulfilled beforehand, so the wrapper passes its wait at once and goes on to the absent url,
    // which is where the failure arises.
    release.set_value();
    release_task = &release;
    Answers answers;
    ASSERT_TRUE(dispatch_to(app, &spec, page_call("slow_task", "{}"), answers.responder()));
    ASSERT_EQ(answers.wait_for(1), 1u);
    app.workers().wait_idle();
    EXPECT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].body,
              "invalid args `url` for command `slow_task`: command slow_task missing required key url");
}

TEST(Dispatch, BodyErrorIsTheAnswerUnchangedAndUnroutedSpecsAreNotTaken) {
    platform::headless::HeadlessApp app;
    Answers answers;
    CommandSpec failing{"fails", ArgSource::none, "", {}, "null", Runs::call, &failing_wrapper};
    ASSERT_TRUE(dispatch_to(app, &failing, page_call("fails", "{}"), answers.responder()));
    ASSERT_EQ(answers.wait_for(1), 1u);
    EXPECT_FALSE(answers.got[0].ok);
    EXPECT_EQ(answers.got[0].body, "body failed");

    // A spec with a null wrapper and a null spec, as find_command returns for an unknown name, are
    // both refused with false, and the responder is left unanswered for the caller to use.
    CommandSpec unrouted{"later", ArgSource::none, "", {}, "null", Runs::call, nullptr};
    platform::Responder untouched([](platform::CallOutcome) {});
    EXPECT_FALSE(dispatch_to(app, &unrouted, page_call("later", "{}"), untouched));
    EXPECT_FALSE(dispatch_to(app, nullptr, page_call("x", "{}"), untouched));
    EXPECT_FALSE(untouched.answered());
}

// The loop thread answers only commands that run in the call and are given nothing that may
// block: not the database, the application (windows, files, dialogs) or the folder watchers.
TEST(Dispatch, OnlyCallCommandsGivenNoBlockingStateAreAnsweredWithoutBlocking) {
    int listed = 0;
    for (const CommandSpec& spec : command_table()) {
        if (!answers_without_blocking(spec.name)) continue;
        // Counted so that the loop cannot pass by skipping every command.
        ++listed;
        EXPECT_EQ(spec.runs, Runs::call) << spec.name;
        EXPECT_NE(spec.wrapper, nullptr) << spec.name;
        for (std::string_view key : spec.given)
            EXPECT_TRUE(key == "authState" || key == "window") << spec.name << " is given " << key;
    }
    EXPECT_GT(listed, 0);
    // Names are matched whole and exactly, as the table matches them.
    EXPECT_TRUE(answers_without_blocking("notify_widget_pointer_seen"));
    EXPECT_FALSE(answers_without_blocking("Get_authenticated_surfaces_enabled"));
    EXPECT_FALSE(answers_without_blocking("notify_widget_pointer_seen "));
    // This command is not among the table's three tasks, so it has to be refused for something
    // other than its run mode.
    EXPECT_FALSE(answers_without_blocking("read_active_project_room"));
}

}  // namespace
}  // namespace teroa::app
