#pragma once

#include "StateMap/Translator.h"

#include <QStringList>

#include <string>
#include <vector>

// Stateless helpers over child-list payloads: a 32-bit count, then per child the name size
// (with its zero byte), the name, the type size (0 for none) and the type text. Every walk is
// bounded by the payload size, so a malformed list from outside reads as shorter, never past its
// end.
namespace CLTUtils {
// The add command (modify 1044): name size, type size, name, type. Null texts count as absent.
State makeAddChild(const char* name, const char* type);
State makeRemoveChild(int index);
// The declared number of entries, never more than the payload could hold; 0 for an empty or
// malformed payload.
int count(const State& list);
struct Child
{
    std::string name;
    std::string type;
    bool hasType = false;
};
// Every entry in one pass, up to the first one that does not fit.
std::vector<Child> entries(const State& list);
// The name and type of entry `index`; false when there is no such entry.
bool entryAt(const State& list, int index, std::string* name, std::string* type, bool* hasType = nullptr);
// Whether every entry lies within the payload and the count matches.
bool isWellFormed(const State& list);
} // namespace CLTUtils

// The ordered list of named children of a state node (type 6). Changed only by the add and
// remove commands, which `modifyState` merges into the current list.
class ChildListTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QStringList children READ children NOTIFY numChildrenChanged)
    Q_PROPERTY(int numChildren READ numChildren NOTIFY numChildrenChanged)
    Q_PROPERTY(int numEntries READ numChildren NOTIFY numChildrenChanged)
    Q_PROPERTY(QStringList entries READ children NOTIFY numChildrenChanged)
public:
    explicit ChildListTranslator(const vyx::weakptr<Property>& property);
    ChildListTranslator();

    static State createInitialState();
    static State createInitialState(const QStringList& names);

    State modifyState(const State& current, const State& modification) override;
    void onStateChanged() override;

    // -1 (after the wrong-type message) for a state of another type.
    int numChildren();
    // Copies of the texts: empty for an index out of range (`valid` tells the two apart).
    std::string childAt(int index, bool* valid = nullptr);
    std::string childTypeAt(int index, bool* valid = nullptr);
    bool hasChild(const std::string& name);
    // An empty type is stored as no type text (type size 0).
    void addChild(const std::string& name, const std::string& type = std::string());
    void removeChild(int index);
    void removeChild(const std::string& name);
    QStringList children();

public slots:
    // QML names the child by text; it is compared as its UTF-8 bytes.
    void removeChild(const QString& name) { removeChild(name.toUtf8().toStdString()); }
    // A child list has no JSON form: its members are written by the state serializer's own walk.
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void numChildrenChanged();
    void childAdded(QString id);
    void childRemoved(QString id);

private:
    bool checkType(const State& state);
};
