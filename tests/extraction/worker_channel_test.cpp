/*
 * Checks the framing spoken over a socket with an extraction worker, and the limits handed to it
 * on the command line. Requests and replies are encoded at one end of a socket pair and read back
 * at the other, whole, cut short or malformed, so that closed, invalid and timed-out reads stay
 * distinct. The command-line test turns limits into arguments, then parses them back as a worker
 * would.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "extraction/extraction_worker.h"
#include "extraction/worker_channel.h"

namespace teroa::extraction {
namespace {

// Both ends of a fresh socket, closed at the end.
struct SocketPair {
    int ends[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~SocketPair() { close_end(0), close_end(1); }
    // The -1 left behind keeps the destructor from closing an end again after a test has closed it
    // early, when the number may already belong to another descriptor.
    void close_end(int i) {
        if (ends[i] >= 0) ::close(ends[i]);
        ends[i] = -1;
    }
};

TEST(WorkerChannelTest, FramesCrossWholeWhateverTheirSize) {
    const std::string large(3u << 20, '\xe2');  // larger than the socket's buffer: written in pieces
    for (const std::string& text : {std::string(), std::string("/tmp/계약.txt"), large}) {
        SocketPair pair;
        // Writing needs its own thread: the large frame does not fit into the socket's buffer, so
        // write_all cannot finish until the code below reads.
        std::thread writer([&] {
            EXPECT_TRUE(write_all(pair.ends[0], encode_request(text)));
            EXPECT_TRUE(write_all(pair.ends[0], encode_reply({ReplyKind::failure_then_exit, text})));
        });
        std::string path;
        // A text above the limit is not given to read_request; its frame, a four-byte length plus
        // the text, is drained raw so that the reply starts at the next byte.
        const ReadOutcome request =
            text.size() <= max_request_bytes ? read_request(pair.ends[1], path) : ReadOutcome::invalid;
        WorkerReply reply;
        if (request == ReadOutcome::complete) {
            EXPECT_EQ(path, text);
        } else {
            // Too long for a request: skip its bytes to reach the reply.
            std::string skipped(4 + text.size(), '\0');
            std::size_t done = 0;
            while (done < skipped.size()) {
                const ssize_t got = ::read(pair.ends[1], skipped.data() + done, skipped.size() - done);
                ASSERT_GT(got, 0);
                done += static_cast<std::size_t>(got);
            }
        }
        ASSERT_EQ(read_reply(pair.ends[1], reply, std::nullopt), ReadOutcome::complete);
        EXPECT_EQ(reply.kind, ReplyKind::failure_then_exit);
        EXPECT_EQ(reply.text, text);
        writer.join();
    }
}

TEST(WorkerChannelTest, BrokenFramesAreToldApart) {
    struct Case {
        std::string bytes;
        bool close_after;
        ReadOutcome expected;
    };
    // Ten bytes: one for the kind, four for the length and the five of hello. Three bytes thus end
    // inside the header, and nine lack the last letter.
    const std::string whole = encode_reply({ReplyKind::text, "hello"});
    const Case cases[] = {
        {"", true, ReadOutcome::closed},                                        // died before answering
        {whole.substr(0, 3), true, ReadOutcome::closed},                        // died inside the header
        {whole.substr(0, whole.size() - 1), true, ReadOutcome::closed},         // died inside the text
        {std::string("\x07\0\0\0\0", 5), false, ReadOutcome::invalid},          // no such kind
        {std::string("\x00\xff\xff\xff\xff", 5), false, ReadOutcome::invalid},  // longer than any reply
        {whole.substr(0, 2), false, ReadOutcome::timed_out},                    // alive but silent
    };
    for (const Case& c : cases) {
        SocketPair pair;
        ASSERT_TRUE(write_all(pair.ends[0], c.bytes));
        if (c.close_after) pair.close_end(0);
        WorkerReply reply;
        // A deadline already past: whatever is not there yet never comes in time.
        EXPECT_EQ(read_reply(pair.ends[1], reply, std::chrono::steady_clock::now()), c.expected)
            << testing::PrintToString(c.bytes);
    }
}

TEST(WorkerChannelTest, WritingToAClosedPeerFailsWithoutASignal) {
    SocketPair pair;
    pair.close_end(1);
    // A plain write to a stream socket with a closed peer raises SIGPIPE, which by default ends
    // the process, so getting a result at all is part of the test.
    EXPECT_FALSE(write_all(pair.ends[0], encode_request("/tmp/x.txt")));
}

TEST(WorkerArgumentsTest, LimitsTravelOnTheCommandLine) {
    const WorkerLimits limits{7, 123456};
    std::vector<std::string> arguments = worker_arguments(limits);
    // The program's name goes in before the pointers are taken: argv points into the strings, and
    // an insert would move them.
    arguments.insert(arguments.begin(), "teroa");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    ASSERT_TRUE(is_worker_invocation(static_cast<int>(argv.size()), argv.data()));
    const Result<WorkerLimits> parsed = parse_worker_arguments(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->cpu_seconds, 7u);
    EXPECT_EQ(parsed->memory_bytes, 123456u);

    std::string program = "teroa";
    std::string other = "--cpu-seconds=ten";
    char* bad[] = {program.data(), other.data()};
    EXPECT_FALSE(is_worker_invocation(2, bad));
    EXPECT_FALSE(parse_worker_arguments(2, bad).ok());
    // With a count of one the second argument is out of sight, and a program name alone is no
    // worker invocation.
    EXPECT_FALSE(is_worker_invocation(1, bad));
}

}  // namespace
}  // namespace teroa::extraction
