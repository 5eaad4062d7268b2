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

struct ModelBlock {
    QString card; ///< the card the block sits in
    QString name;
    QString description;
    QStringList features;
    QString link;
};
/// A row of three texts: name, value and what it means.
struct Described {
    QString name;
    QString value;
    QString description;
};

QList<Transformation> transformations();
QList<Described> defaultSettings();
QList<Described> memoryBehaviours();
QList<std::pair<QString, QString>> modelSizes();
QList<ModelBlock> models();
QList<CommandGroup> systemControl();
QList<FeatureCard> features();
QStringList importantNotes();
/// The utility command rows: a title and its example phrases, each quoted.
QList<std::pair<QString, QStringList>> utilityCommands();
/// The shell command rows: what is said and what it does.
QList<std::pair<QString, QString>> shellCommands();
/// The safety badges: level, colour name ("green", "orange", "red") and meaning.
QList<Described> safetyBadges();
}
