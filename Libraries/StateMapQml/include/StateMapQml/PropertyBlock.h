#pragma once

#include <StateMap/Property.h>
#include <StateMap/StateMap.h>

#include <vyx/refcounted.h>

#include <QMap>
#include <QObject>
#include <QString>

#include <string>

// A named group of properties under one node path, owned together: created one by one, looked up
// by short name, watched as one (any change of any member emits changed()) and removed from the
// tree together, even while others still hold some of them. The owner's thread; changed() comes
// on the thread the tree reports on.
class PropertyBlock : public QObject, public Property::Observer, public virtual vyx::refcounted
{
    Q_OBJECT
public:
    // `path` goes in front of every short name unchanged: pass "/Node/" for names below /Node.
    PropertyBlock(vyx::refptr<StateMap> map, std::string path);
    ~PropertyBlock() override;

    // Creates or takes the property at path + name and overwrites its state with `state`.
    void addProperty(const QString& name, const State& state);
    vyx::refptr<Translator> translatorOf(const QString& name) const;
    std::string pathOf(const QString& name) const;
    void removeAllProperties();

    void translatorChanged(Property*, const vyx::refptr<Translator>&) override { }
    void stateChanged(Property* property) override;

signals:
    void changed();

private:
    vyx::refptr<StateMap> m_map;
    QMap<QString, vyx::refptr<Property>> m_properties;
    std::string m_path;
};
