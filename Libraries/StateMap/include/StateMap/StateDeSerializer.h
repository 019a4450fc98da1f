#pragma once

#include "StateMap/State.h"
#include "StateMap/StateNode.h"

#include <vyx/refcounted.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>

class StateMap;

// Turns a value on its way into or out of a state file. No part of the system supplies one.
class StateTransformer
{
public:
    virtual ~StateTransformer() = default;
    virtual State transform(const QString& path, const State& state) = 0;
};

// Holds a parsed state file and seeds properties from it: one property as it registers, a whole
// StateNode with its children, or a subtree loaded under another base path. A state file is
// outside input: a missing file gives defaults quietly, a damaged one gives defaults with a
// warning, and no entry of any shape can make the reader fail harder than refusing it.
class StateDeSerializer
{
public:
    StateDeSerializer(const vyx::refptr<StateMap>& map, StateTransformer* transformer);
    virtual ~StateDeSerializer();
    StateDeSerializer(const StateDeSerializer&) = delete;
    StateDeSerializer& operator=(const StateDeSerializer&) = delete;

    static QJsonObject rootFromFile(const QString& fileName);
    static QJsonObject rootFromString(const QString& text);
    static QJsonObject rootFromByteArray(const QByteArray& bytes);

    bool setupForReading(const QJsonObject& root);
    void setSubsetObject(const QString& path);
    QString subsetName() const;
    static int estimate(const QJsonObject& entry);
    static QJsonObject nodeFromPath(const QJsonObject& object, const QString& path);
    static QString removeBasePath(const QString& basePath, const QString& path);

    bool containsState(const QString& path) const;
    // Seeds the property at `path` from the entry found in `container`; false when the file has
    // no usable entry for it.
    bool parseState(const QJsonObject& container, const QString& basePath, const QString& path, const State& initial);
    bool parseState(const QJsonObject& entry, const QString& path, const State& state, bool force);
    bool deserializeState(const QJsonObject& entry, const QString& path, bool force);
    bool parseNode(const QJsonObject& entry, const QString& path);
    bool restoreNode(StateNode* node, bool recursive, StateNode::ProgressHandler* handler, bool force);

    // The three load operations end with `reset`; when this de-serialiser is the map's installed
    // one, that deletes it, so callers must not touch it afterwards.
    bool loadFromFile(const QString& fileName, const QString& subsetPath, const QString& basePath);
    bool loadFromString(const QString& text, const QString& subsetPath, const QString& basePath);
    bool loadFromRootObject(const QJsonObject& root, const QString& subsetPath, const QString& basePath);
    void reset();

    // Where registrations look entries up: the subset's "children" when a subset is selected,
    // the data object otherwise.
    QJsonObject lookupContainer() const;
    const QString& basePath() const { return m_basePath; }
    const QJsonObject& dataObject() const { return m_data; }

    // Free helpers of the reader.
    static QString typeToString(const QJsonValue& value);
    static QStringList unorderedChildStringList(const QJsonArray& array);
    static bool isNode(const QJsonObject& object);
    static bool jsonObjectIsStateNode(const QJsonValue& value);
    // The entry's "type" as a state type code; -1 when it is missing or no usable number.
    static int entryType(const QJsonObject& entry);

private:
    friend class StateMap;
    // The map is dropping this de-serialiser; `reset` must not call back into it.
    void detachFromMap() { m_detached = true; }

    vyx::weakptr<StateMap> m_map;
    QString m_basePath;
    StateTransformer* m_transformer;
    QJsonObject m_root;
    QJsonObject m_subset;
    QString m_subsetName;
    QJsonObject m_data;
    bool m_detached = false;
};
