/*
 * Checks how a page's call travels to the shell's handler and how its answer comes back, together
 * with the worker pool that runs jobs off the calling thread. A call is first admitted or refused,
 * then offered to the command handler, which answers through a Responder; a refusal or an unknown
 * name comes back as a failed CallOutcome with the reason in its body. HeadlessApp stands in for a
 * real window, and the hooks must be filled in before start, which takes them over.
 */
#include "platform/command_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/headless/headless_app.h"

namespace teroa::platform {
namespace {

TEST(Responder, FirstAnswerWinsAndCopiesShareIt) {
    std::vector<CallOutcome> answers;
    {
        Responder responder([&](CallOutcome o) { answers.push_back(std::move(o)); });
        Responder copy = responder;
        // The answered state is shared: once the copy resolves, the rejection below does nothing,
        // and the original reports itself answered although it never delivered anything.
        copy.resolve("1");
        responder.reject("late");
        EXPECT_TRUE(responder.answered());
    }
    // Counted after both copies are gone, so one entry also shows that destroying an answered
    // Responder adds no rejection of its own.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].body, "1");
}

TEST(Responder, UnansweredCallIsRejectedWhenLastCopyGoes) {
    // Declared outside the inner scope because the callback runs while the last copy is being
    // destroyed there.
    std::vector<CallOutcome> answers;
    {
        Responder responder([&](CallOutcome o) { answers.push_back(std::move(o)); });
        Responder copy = responder;
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].body, Responder::unanswered_text);
}

TEST(CommandChannel, UnknownNamesAndPluginNamesAreNotFound) {
    headless::HeadlessApp app;
    AppHooks hooks;
    std::atomic<int> handled{0};
    hooks.command_handler = [&](App&, const PageCall& call, const Responder& responder) {
        // Returning false without answering declares the name unknown, and the channel then
        // rejects the call with its not-found text.
        if (call.name != "known" && call.name != "plugin:window|show") return false;
        ++handled;
        responder.resolve("null");
        return true;
    };
    ASSERT_TRUE(app.start(std::move(hooks)).ok());
    EXPECT_TRUE(app.call("known").ok);
    // The name reaches the handler unchanged. Its capital and trailing blank keep it from matching
    // "known", and the blank survives into the message, hence the two spaces before "not found".
    CallOutcome unknown = app.call("Known ");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.body, "Command Known  not found");
    // "plugin:" names address the framework's own operations and never reach the shell's handler.
    EXPECT_EQ(app.call("plugin:window|show").body, "Command plugin:window|show not found");
    // The handler would accept the plugin name, so a count of one shows that it was never offered
    // that call.
    EXPECT_EQ(handled.load(), 1);
}

TEST(CommandChannel, CallsFromAnotherOriginAreRefusedBeforeTheHandler) {
    headless::HeadlessApp app;
    AppHooks hooks;
    bool reached = false;
    // Accepts whatever arrives, so a refusal can only come from the channel itself.
    hooks.command_handler = [&](App&, const PageCall&, const Responder& responder) {
        reached = true;
        responder.resolve("null");
        return true;
    };
    ASSERT_TRUE(app.start(std::move(hooks)).ok());
    CallOutcome refused = app.call("quit_app", json::Object{}, "main", "https://example.com");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.body, "Command quit_app not allowed by ACL");
    EXPECT_FALSE(reached);
}

TEST(CommandChannel, AdmissionDecidesInsteadOfTheOriginRule) {
    headless::HeadlessApp app;
    AppHooks hooks;
    hooks.command_handler = [](App&, const PageCall&, const Responder& responder) {
        responder.resolve("null");
        return true;
    };
    // The error text returned here becomes the body of the rejected call as it stands, and an ok
    // status lets the call through to the handler.
    hooks.call_admission = [](const PageCall& call) -> Status {
        if (call.window_label == "onboarding-overlay")
            return fail("Command " + call.name + " not allowed by ACL");
        return ok_status();
    };
    ASSERT_TRUE(app.start(std::move(hooks)).ok());
    EXPECT_TRUE(app.call("x", json::Object{}, "main").ok);
    EXPECT_EQ(app.call("x", json::Object{}, "onboarding-overlay").body, "Command x not allowed by ACL");
}

// A command named non-blocking is answered by the loop thread itself, admission first; every
// other command, and a non-blocking one delivered off the loop, goes to a worker.
TEST(CommandChannel, OnlyNonBlockingCommandsDeliveredOnTheLoopAreAnsweredThere) {
    headless::HeadlessApp app;
    AppHooks hooks;
    std::mutex mutex;
    std::map<std::string, std::thread::id> ran_on;
    hooks.command_handler = [&](App&, const PageCall& call, const Responder& responder) {
        {
            // Handlers run on several threads, so the map needs the lock. The entry is written
            // before the answer is given, so once a call is answered the test can count on finding
            // it.
            std::lock_guard<std::mutex> held(mutex);
            ran_on[call.name + "@" + call.window_label] = std::this_thread::get_id();
        }
        responder.resolve("null");
        return true;
    };
    hooks.call_admission = [](const PageCall& call) -> Status {
        if (call.window_label == "refused") return fail("Command " + call.name + " not allowed by ACL");
        return ok_status();
    };
    hooks.non_blocking_command = [](std::string_view name) { return name == "quick"; };
    ASSERT_TRUE(app.start(std::move(hooks)).ok());
    // The test's own thread plays the loop, so this is the id that "quick" has to record.
    const std::thread::id loop = std::this_thread::get_id();

    EXPECT_TRUE(app.call("quick", json::Object{}, "main").ok);
    EXPECT_TRUE(app.call("slow", json::Object{}, "main").ok);
    EXPECT_EQ(app.call("quick", json::Object{}, "refused").body, "Command quick not allowed by ACL");
    std::thread::id elsewhere;
    std::promise<CallOutcome> off_loop;
    std::thread other([&] {
        elsewhere = std::this_thread::get_id();
        PageCall call;
        call.name = "quick";
        call.window_label = "other";
        call.origin = app.own_origin();
        deliver_page_call(app, std::move(call),
                          Responder([&off_loop](CallOutcome outcome) { off_loop.set_value(std::move(outcome)); }));
    });
    // Joining makes the write to elsewhere visible here. The answer may still be on its way from a
    // worker, hence the bounded wait that follows.
    other.join();
    std::future<CallOutcome> answered = off_loop.get_future();
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(answered.get().ok);

    std::lock_guard<std::mutex> held(mutex);
    EXPECT_EQ(ran_on.count("quick@refused"), 0u);
    // Presence is checked first because operator[] would insert a default thread id for a missing
    // name, and that id differs from the loop's, so the inequality checks below would pass for a
    // handler that never ran.
    ASSERT_EQ(ran_on.count("quick@main"), 1u);
    ASSERT_EQ(ran_on.count("slow@main"), 1u);
    ASSERT_EQ(ran_on.count("quick@other"), 1u);
    EXPECT_EQ(ran_on["quick@main"], loop);
    EXPECT_NE(ran_on["slow@main"], loop);
    EXPECT_NE(ran_on["quick@other"], loop);
    EXPECT_NE(ran_on["quick@other"], elsewhere);
}

TEST(WorkerPool, BlockingJobDoesNotDelayTheNext) {
    WorkerPool pool(4);
    std::promise<void> release;
    // A shared_future can be copied into the job, while a plain future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> second_ran;
    pool.post([released] { released.wait(); });
    pool.post([&] { second_ran.set_value(); });
    // A failed EXPECT lets the test go on to release the first job and drain the pool, so
    // second_ran is not destroyed while a job may still use it.
    EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    release.set_value();
    pool.wait_idle();
}

TEST(WorkerPool, EveryQueuedJobRunsOnceEvenWhenAllThreadsAreBusy) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(2);
        for (int i = 0; i < 200; ++i)
            pool.post([&] { ++ran; });
        pool.wait_idle();
        EXPECT_LE(pool.thread_count(), 2u);
    }
    // Read after the pool is destroyed, so a job run a second time during its shutdown would show
    // up as well.
    EXPECT_EQ(ran.load(), 200);
}

TEST(WorkerPool, ThrowingJobLeavesThePoolWorking) {
    WorkerPool pool(1);
    std::atomic<int> ran{0};
    // With a single thread, the next job depends on this exception being caught inside the pool;
    // one that left a thread's function would end the whole test program.
    pool.post([] { throw std::runtime_error("boom"); });
    pool.post([&] { ++ran; });
    pool.wait_idle();
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace teroa::platform
