#pragma once

#include "vyx/IObject.h"

#include <cstdint>

namespace vyx {

// A component identified by an interface UID that answers look-ups for itself only.
class CInterfaceComponent : public IObject
{
public:
    explicit CInterfaceComponent(int32_t uid);
    ~CInterfaceComponent() override;

    // This component when `uid` is its own UID, otherwise null.
    virtual CInterfaceComponent* getInterface(const int32_t& uid);
    virtual bool addInterface(CInterfaceComponent* component);
    virtual bool removeInterface(CInterfaceComponent* component);
    virtual bool removeInterface(int32_t uid);
    virtual void setParentComponent(CInterfaceComponent* parent);
    // True without a parent or when the component is its own parent.
    virtual bool isRootComponent() const;
    virtual int32_t getUID() const;
    virtual void setInterfaceUID(int32_t uid);

    CInterfaceComponent* parentComponent() const { return m_parent; }

private:
    CInterfaceComponent* m_parent = nullptr;
    int32_t m_uid;
};

} // namespace vyx
