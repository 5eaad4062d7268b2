#pragma once
// The fixed tables of the guide's Features and Voice Commands sections.

#include <QList>
#include <QString>
#include <QStringList>

namespace DocGuideContent {
struct Transformation {
    QString category; ///< empty: continues the category above
    QString actionKey;
    QString examples; ///< one string, quotation marks included
};
struct CommandGroup {
    QString title;
    QString actions;
    QString examples;
};
struct FeatureCard {
    QString symbol;
    QString title;
    bool isBeta = false;
    QString description;
    QStringList bullets;
};

QList<Transformation> transformations();
QList<CommandGroup> systemControl();
QList<FeatureCard> features();
QStringList importantNotes();
}
