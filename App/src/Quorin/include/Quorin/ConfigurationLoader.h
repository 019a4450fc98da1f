#pragma once

#include <QString>

class StateMap;

// Loads a configuration text into a state map: one "key value" entry per line, the key being the
// property path (after `prefix`), the value stored as a String property. Lines starting with "#"
// and blank lines are skipped. False when the file cannot be opened (the map is untouched).
// Main thread, at start-up.
bool applyConfigurationFileToStateMap(const QString& fileName, StateMap* map, const QString& prefix);

namespace Quorin {

// The model whose configuration the unit runs: the option "configuration" when given (a desktop
// has no device tree), else the application's "ProductCode".
QString configurationModelName();
// The resource holding a model's configuration text.
QString configurationResourcePath(const QString& modelName);
// Loads the running model's configuration into "/Configuration/..." and "/CrashHandling/...";
// ends the program with a fatal message when the model has none.
void parseConfigurationFileToStateMap(StateMap* map);

// Whether usage analytics (and with them crash reporting) are on: the user's setting
// "analyticsEnabled", which defaults to the model's configuration ("Analytics").
bool analyticsEnabled(StateMap* map);

} // namespace Quorin
