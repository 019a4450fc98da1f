#pragma once

#include <StateMap/Property.h>
#include <StateMap/StateMap.h>
#include <StateMap/StateNode.h>
#include <StateMap/Translator.h>

#include <QMetaType>

// The tree's handles as signal, slot and property arguments; registered by name in
// stateMapPatchQml().
Q_DECLARE_METATYPE(vyx::refptr<Property>)
Q_DECLARE_METATYPE(vyx::refptr<Translator>)
Q_DECLARE_METATYPE(vyx::refptr<StateNode>)
Q_DECLARE_METATYPE(Property*)
Q_DECLARE_METATYPE(StateMap*)

// Registers the names above with Qt's meta-type system; main thread, before any QML engine.
// Repeating it is harmless.
void registerStateMapMetaTypes();
