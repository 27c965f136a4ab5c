/*
 * Runs the update check from the assistance page. update_path first sorts the running version into
 * a test build, the Store edition or a real check. The first two answer at once with a box, and
 * the Store case may also open the Store link. A real check runs check_manifest on a worker with
 * the shared cancel token and posts the result back through the guard pointer, either to
 * _show_update_result or to the unavailable box. The Store flag is read once, in the constructor,
 * from a marker file among the resources.
 */
#include "ui/features/update_check.h"

#include <filesystem>

#include "core/app/constants.h"
#include "core/app/resources.h"
#include "core/app/shell_open.h"
#include "core/online/update_check.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/pages/page.h"

namespace velmora::ui {

namespace {

constexpr const char* STORE_BUILD_MARKER = "store_build.json";

QString q(const char* text) {
    return QString::fromUtf8(text);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

UpdateCheck::UpdateCheck(PageHost& host_in)
    : app_version(APP_VERSION),
      host(host_in),
      site(online::maker_site(host_in.app_services().web_hosts)),
      guard(std::make_unique<QObject>()),
      guard_pointer(guard.get()) {
    std::error_code ec;
    // The error_code overload does not throw on a file system error; exists then returns false, so
    // the program is treated as not the Store edition.
    IS_STORE_BUILD = std::filesystem::exists(resource_path(host.app_services().resources, STORE_BUILD_MARKER), ec);
}

UpdateCheck::~UpdateCheck() {
    // Cancelling lets a running check_manifest end early, and the workers member, destroyed first,
    // then joins the threads.
    cancel.cancel();
}

void UpdateCheck::check_velmora_update() {
    using namespace online::update_texts;
    const AppServices& services = host.app_services();
    Dialogs* dialogs = services.dialogs;
    switch (online::update_path(app_version, IS_STORE_BUILD)) {
        case online::UpdatePath::test_build:
            if (dialogs) dialogs->info(host.dialog_parent(), q(TEST_BUILD_TITLE), q(TEST_BUILD));
            return;
        case online::UpdatePath::store_build: {
            if (dialogs) dialogs->info(host.dialog_parent(), q(UPDATE_TITLE), q(STORE_BUILD));
            // Only the Windows shell knows the Store's address scheme.
            const bool windows = services.shell_open && services.shell_open->is_windows();
            // Without a product id, a Windows shell or an open_url service, only the information
            // box is shown.
            if (std::string(STORE_PRODUCT_ID).empty() || !windows || !services.open_url) return;
            services.open_url(online::store_uri());
            return;
        }
        case online::UpdatePath::check:
            break;
    }
    net::HttpClient* client = services.http_client;
    // Reads the dialogs at call time, because it also runs later on the UI thread from the posted
    // callback.
    auto unavailable = [this] {
        if (Dialogs* d = host.app_services().dialogs)
            d->error(host.dialog_parent(), q(UNAVAILABLE_TITLE), q(UNAVAILABLE));
    };
    if (!client) {
        unavailable();
        return;
    }
    const QPointer<QObject> post_guard = guard_pointer;
    // The version and the site are copied into the job, so a later change to app_version does not
    // touch a check already running.
    const bool started = workers.start([this, client, post_guard, unavailable, version = app_version, at = site] {
        const auto result = online::check_manifest(*client, at, version, cancel);
        // The result goes back to the UI thread with no delay; it is dropped if the guard is
        // already gone.
        safe_after(0, post_guard, [this, result, unavailable] {
            if (!result) {
                unavailable();
                return;
            }
            _show_update_result(result->latest, result->link, result->available);
        });
    });
    // Counted only when a worker really started.
    if (started) ++checks_started;
}

void UpdateCheck::_show_update_result(const std::string& latest, const std::string& url, bool available) {
    using namespace online::update_texts;
    const AppServices& services = host.app_services();
    Dialogs* dialogs = services.dialogs;
    // Without a dialog service neither box appears, and no link is opened.
    if (!dialogs) return;
    if (!available) {
        dialogs->info(host.dialog_parent(), q(UPDATE_TITLE), q(online::up_to_date_text(app_version)));
        return;
    }
    if (!dialogs->ask_yes_no(host.dialog_parent(), q(UPDATE_TITLE), q(online::update_available_text(latest)))) return;
    // The link was checked against the maker's hosts; it is checked again here,
    // where it leaves for the browser.
    const std::string trusted = online::trusted_download_link(url, site);
    if (services.open_url) services.open_url(trusted);
}

}  // namespace velmora::ui
