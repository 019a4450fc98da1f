#pragma once

#include <QString>

class QQmlEngine;

namespace vyxUtils::qml {

// Adds "/usr/qt/qml" and the application folder's "qml" folder to the engine's import paths.
void addApplicationImportPath(QQmlEngine* engine);
// Loads "lib<plugin>.so" from the application folder's `pluginFolder` (the module name when
// empty, a trailing ".2" dropped) under `importName` (the module's first element when empty).
// Ends the program when the plug-in cannot be loaded.
bool importPlugin(const QString& moduleName, const QString& pluginName, QQmlEngine* engine, const QString& pluginFolder,
    const QString& importName);

} // namespace vyxUtils::qml
