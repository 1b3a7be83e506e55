/*
 * Wraps a real opener so that Google authorize URLs are requested from a given service origin
 * instead of being opened. The open_url method picks them by prefix, swaps the origin and starts
 * follow_sign_in on a detached thread; other URLs and all paths go to the wrapped opener.
 */
#include "sample_signin/sample_signin_opener.h"

#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>

#include "signin/authorize_url.h"
#include "signin/http_client.h"

namespace teroa::sample_signin {

namespace {

constexpr std::string_view google_origin = "https://accounts.google.com";
// The prefix test in open_url is what justifies cutting off google_origin.size() characters; this
// check ensures that the cut removes exactly the origin.
static_assert(signin::google_authorize_prefix.starts_with(google_origin));

// A browser signs in while the loopback listener waits, so the redirect is followed on a thread of
// its own and the opener returns at once, as it does once a browser has started.
void follow_sign_in(std::string url) {
    // By now open_url has returned, so a failure or a status other than 200 can only be reported
    // on stderr.
    const Result<signin::HttpResponse> answer =
        signin::send_http_request({"GET", url, "", ""}, {}, signin::RedirectPolicy::follow_any);
    if (!answer.ok())
        std::fprintf(stderr, "sample sign-in: %s\n", answer.error().c_str());
    else if (answer->status != 200)
        std::fprintf(stderr, "sample sign-in: the loopback listener answered %s\n",
                     signin::http_status_text(answer->status).c_str());
}

class SampleSigninOpener final : public platform::Opener {
public:
    SampleSigninOpener(std::string service_origin, std::shared_ptr<platform::Opener> real)
        : service_origin_(std::move(service_origin)), real_(std::move(real)) {}

    Status open_url(std::string_view url) override {
        if (!url.starts_with(signin::google_authorize_prefix)) return real_->open_url(url);
        // The first 27 characters, the origin, are dropped and the rest, query included, is
        // appended with no separator added. The thread owns the resulting string, so it depends
        // neither on the caller's view nor on this object's lifetime.
        std::thread(follow_sign_in, service_origin_ + std::string(url.substr(google_origin.size())))
            .detach();
        // Success means that the thread was started, not that the sign-in completed.
        return ok_status();
    }

    Status open_path(const std::filesystem::path& path) override { return real_->open_path(path); }

private:
    std::string service_origin_;
    std::shared_ptr<platform::Opener> real_;
};

}  // namespace

std::shared_ptr<platform::Opener> sample_signin_opener(std::string service_origin,
                                                       std::shared_ptr<platform::Opener> real) {
    return std::make_shared<SampleSigninOpener>(std::move(service_origin), std::move(real));
}

}  // namespace teroa::sample_signin
