/*
 * Runs the context builder on a newly created POSIX thread and blocks until it ends, so the
 * caller's locals can be shared by reference without locks. Table bytes are loaded beforehand on
 * the calling thread, and the builder's result comes back through an optional that the new thread
 * fills. Failures in loading, thread creation and building all end in the same print-and-exit
 * function.
 */
#include "config/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace teroa {

namespace {

void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

Failure thread_failure(int error) {
    return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
}

[[noreturn]] void exit_with_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::exit(101);
}

}  // namespace

Status run_on_context_thread(const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0) return thread_failure(error);
    int error = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
    pthread_t thread;
    if (error == 0) {
        // The thread gets a pointer to the caller's function object, not a copy; the join below
        // keeps that object alive for long enough. The const removed here is put back in run_work.
        error = pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
    }
    // Destroyed before the error test so that a failed creation releases the attributes too.
    pthread_attr_destroy(&attributes);
    if (error != 0) return thread_failure(error);
    pthread_join(thread, nullptr);
    return ok_status();
}

AppContext build_app_context_or_exit(EmbeddedAssetTable assets, const AppContextBuilder& builder) {
    std::optional<Result<AppContext>> built;
    const Status started = run_on_context_thread([&] {
        // An exception cannot pass to the joining thread, so it is turned into a failed result
        // here.
        try {
            built.emplace(builder(assets));
        } catch (const std::exception& error) {
            built.emplace(fail(error.what()));
        } catch (...) {
            built.emplace(fail("unknown exception"));
        }
    });
    if (!started.ok()) exit_with_line(started.error());
    // A successful start implies a completed join, so the lambda has already filled built.
    if (!built->ok()) exit_with_line("the application context failed during its creation: " + built->error());
    return std::move(*built).value();
}

AppContext build_app_context_or_exit(std::span<const std::byte> table_bytes,
                                     const AppContextBuilder& builder) {
    Result<EmbeddedAssetTable> table = EmbeddedAssetTable::load(table_bytes);
    if (!table.ok()) exit_with_line(table.error());
    return build_app_context_or_exit(*table, builder);
}

}  // namespace teroa
