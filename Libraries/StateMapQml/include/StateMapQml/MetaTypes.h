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
