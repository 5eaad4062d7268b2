#pragma once
// The Parakeet entry of the speech-model picker; the picker appends its other choices behind it.

#include <QList>
#include <QString>

/// One choice of the speech-model picker.
struct STTModelOption {
    QString id;   ///< catalogue model id
    QString name; ///< the label shown
    bool isParakeet = false;
    bool isNemotron = false;
    bool operator==(const STTModelOption&) const = default;
};

/// A fresh list holding the Parakeet choice alone.
QList<STTModelOption> parakeetModelOptions();
