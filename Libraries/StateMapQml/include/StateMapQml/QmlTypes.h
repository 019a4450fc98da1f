#pragma once

// Declares QML module "StateMap" 1.0 (every property-tree type QML may name) and the meta-types
// that carry property handles through variants and queued calls. Once per process, on the main
// thread, before any QML engine exists; the application's start-up calls it first of all its
// registrations.
void stateMapPatchQml();
