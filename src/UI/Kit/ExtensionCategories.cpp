#include "UI/Kit/ExtensionCategories.h"

namespace ExtensionCategories {

QList<ExtensionCategory> all()
{
    return {ExtensionCategory::mediaProcessing, ExtensionCategory::documentProcessing, ExtensionCategory::fileSystem,
            ExtensionCategory::productivity, ExtensionCategory::advanced};
}

QString title(ExtensionCategory category)
{
    switch (category) {
    case ExtensionCategory::mediaProcessing: return QStringLiteral("Media Processing");
    case ExtensionCategory::documentProcessing: return QStringLiteral("Document Processing");
    case ExtensionCategory::fileSystem: return QStringLiteral("File & System Info");
    case ExtensionCategory::productivity: return QStringLiteral("Productivity");
    case ExtensionCategory::advanced: return QStringLiteral("Advanced");
    }
    return {};
}

QString symbol(ExtensionCategory category)
{
    switch (category) {
    case ExtensionCategory::mediaProcessing: return QStringLiteral("film");
    case ExtensionCategory::documentProcessing: return QStringLiteral("doc.text");
    case ExtensionCategory::fileSystem: return QStringLiteral("folder");
    case ExtensionCategory::productivity: return QStringLiteral("bolt");
    case ExtensionCategory::advanced: return QStringLiteral("gearshape.2");
    }
    return {};
}

}
