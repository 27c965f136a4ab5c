#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

#include "core/net/cancel_token.h"
#include "core/online/links.h"
#include "ui/base/worker_threads.h"

namespace velmora::ui {

class PageHost;

// "Vérifier les mises à jour": tells whether the maker's manifest names a
// newer version and offers its download page. A test build and the Store
// edition ask nothing. Its boxes are French in both languages. Each click runs
// its own check on a worker.
class UpdateCheck {
public:
    explicit UpdateCheck(PageHost& host);
    // Cancels running checks and waits for them.
    ~UpdateCheck();

    // UI thread: a message at once (test build, Store edition) or a check on a worker.
    void check_velmora_update();
    // UI thread: the offer (Yes opens the link) or the up-to-date box.
    void _show_update_result(const std::string& latest, const std::string& url, bool available);

    // Whether store_build.json shipped with the program (read once, at start).
    bool IS_STORE_BUILD = false;
    // The running version (a test sets a test build's).
    std::string app_version;
    int checks_started = 0;

private:
    PageHost& host;
    online::MakerSite site;
    net::CancelToken cancel = net::CancelToken::make();
    std::unique_ptr<QObject> guard;
    QPointer<QObject> guard_pointer;
    // Last member: its end joins the workers before the state they use goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
