#pragma once

#include <vector>

// Module "Quorin" 1.0 and the named meta-types the program's queued signals and variants use.
// Main thread, once, before any QML engine exists: first the property tree's module, then each
// owning library's registrations in the order of the table.
void patchQuick();

// The application layer's own rows: Qt's and the standard library's types, the quit reasons,
// the step type of lane properties and the enumeration holders of QmlEnums.h.
void registerQuorinQmlTypes();

struct QmlTypeOwner
{
    const char* library;
    void (*registerTypes)();
};

// One line per library whose registrations patchQuick performs, in order.
const std::vector<QmlTypeOwner>& qmlTypeOwners();
