#pragma once

#include <QObject>
#include <QString>

namespace velmora::ui {

// An observable text: one value that several widgets can show and edit.
class TextVariable : public QObject {
    Q_OBJECT
public:
    explicit TextVariable(QString value = {}, QObject* parent = nullptr) : QObject(parent), value(std::move(value)) {}
    const QString& get() const { return value; }
    // Emits changed() when the value differs.
    void set(const QString& text);

signals:
    void changed(const QString& text);

private:
    QString value;
};

}  // namespace velmora::ui
