#pragma once

#include <QFrame>

namespace velmora::ui {

class HalvexApp;

// The home page: live metric cards, Internet card, quick information, most active processes.
class Dashboard {
public:
    explicit Dashboard(HalvexApp& app);
    ~Dashboard();
    Dashboard(const Dashboard&) = delete;
    Dashboard& operator=(const Dashboard&) = delete;

    void build(QFrame* page);

private:
    HalvexApp& app;
};

}  // namespace velmora::ui
