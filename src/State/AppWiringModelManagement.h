#pragma once
// Glue between the model manager and the speech engines: a speech model whose files were
// deleted is unloaded from its engine, so nothing keeps running from removed files.

#include <QMetaObject>

class ModelManager;

/// Returns the connection (the caller keeps it with its other subscriptions).
QMetaObject::Connection wireModelManagement(ModelManager& manager);
