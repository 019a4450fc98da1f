#pragma once

#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateNode.h"

#include <vyx/refcounted.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>

class StateMap;

// Writes subtrees of a StateMap as a state file: one object with the key "data" mapping the last
// path element of each saved subtree to its entry.
class StateSerializer
{
public:
    StateSerializer(const vyx::refptr<StateMap>& map, StateTransformer* transformer);
    virtual ~StateSerializer();

    // True only when every listed subtree was written; the output is untouched otherwise.
    bool saveToString(QString& output, const QStringList& paths, StateNode::ProgressHandler* handler = nullptr);
    // Writes a new file beside the old one and puts it in place only once it is complete and on
    // disk, so an interrupted save leaves the previous file as it was.
    bool saveToFile(const QString& fileName, const QStringList& paths, StateNode::ProgressHandler* handler = nullptr);
    static bool writeStringToFile(const QString& text, const QString& fileName);

    virtual bool dump(QJsonObject& object, const QString& path, bool unused, const QString& typeName);

protected:
    bool dumpProperty(QJsonObject& object, const QString& path, const QString& key);
    bool dumpNode(QJsonObject& object, const QString& path, const QString& typeName, const QString& key);

private:
    void setupProgressHandler(StateNode::ProgressHandler* handler, const QStringList& paths);

    vyx::refptr<StateMap> m_map;
    StateTransformer* m_transformer;
    StateNode::ProgressHandler* m_handler = nullptr;
};
