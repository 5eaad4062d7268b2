#pragma once
// The stand-in of the app's synced documents container. Linux has no such service, so the
// container is a folder of the app's own, `<data folder>/CloudDocuments` (0700), which a user
// may keep in a synced folder; it is "unavailable" when it cannot be made (a file in its way,
// no permission). Only the app's own container identifier names it.

#include <QString>
#include <optional>

namespace CloudDocuments {
/// The identifier of the app's container.
QString appContainerIdentifier();
/// The container's folder, made when missing; none when it cannot be made or `identifier` is
/// not the app's. `problem` gets the reason.
std::optional<QString> containerFolder(const QString& identifier, QString* problem = nullptr);
}
