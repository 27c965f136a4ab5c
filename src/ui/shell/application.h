#pragma once

#include <QApplication>

#include <string>
#include <vector>

namespace velmora::ui {

// One failure a UI callback let through: the readable type of what was thrown,
// its message, and the event and object it was caught at.
struct CaughtFailure {
    std::string type;
    std::string message;
    std::string where;
};

// The application object whose event dispatch catches what a UI callback throws,
// so that one failing handler is reported instead of ending the program.
class VelmoraApplication : public QApplication {
public:
    VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
    // When on, failures are collected; when off, they are printed and dropped.
    bool collect_errors = false;
    std::vector<CaughtFailure> errors;
};

// "std::runtime_error" for a mangled type name where the compiler can say so;
// the name as given otherwise.
std::string readable_type_name(const char* name);

}  // namespace velmora::ui
