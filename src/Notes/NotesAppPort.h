#pragma once
// What the notes screens need of the app: the text of a dictation finished while the app itself
// was in front, which the open note takes in. The state layer implements it over `AppState`.

#include <QObject>
#include <QString>
#include <optional>

class PendingDictation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// The waiting text, cleared so that it is taken once; none (and nothing cleared) while
    /// the text is absent or empty.
    virtual std::optional<QString> take() = 0;

signals:
    /// The waiting text changed.
    void changed();
};
