#include "Platform/CloudDocuments.h"

#include "Platform/AppPaths.h"

namespace CloudDocuments {

QString appContainerIdentifier() { return QStringLiteral("iCloud.com.ternwick.halcyra"); }

std::optional<QString> containerFolder(const QString& identifier, QString* problem)
{
    if (identifier != appContainerIdentifier()) {
        if (problem)
            *problem = QStringLiteral("No container \"%1\" on this computer").arg(identifier);
        return std::nullopt;
    }
    const auto folder = AppPaths::ensurePrivateFolder(AppPaths::dataSubfolder(QStringLiteral("CloudDocuments")));
    if (!folder) {
        if (problem)
            *problem = folder.error();
        return std::nullopt;
    }
    return *folder;
}

}
