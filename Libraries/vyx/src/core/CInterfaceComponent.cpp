#include "vyx/CInterfaceComponent.h"

namespace vyx {

CInterfaceComponent::CInterfaceComponent(int32_t uid)
    : m_uid(uid)
{ }

CInterfaceComponent::~CInterfaceComponent() = default;

CInterfaceComponent* CInterfaceComponent::getInterface(const int32_t& uid)
{
    return uid == m_uid ? this : nullptr;
}

bool CInterfaceComponent::addInterface(CInterfaceComponent*)
{
    return false;
}

bool CInterfaceComponent::removeInterface(CInterfaceComponent*)
{
    return false;
}

bool CInterfaceComponent::removeInterface(int32_t)
{
    return false;
}

void CInterfaceComponent::setParentComponent(CInterfaceComponent* parent)
{
    m_parent = parent;
}

bool CInterfaceComponent::isRootComponent() const
{
    return m_parent == nullptr || m_parent == this;
}

int32_t CInterfaceComponent::getUID() const
{
    return m_uid;
}

void CInterfaceComponent::setInterfaceUID(int32_t uid)
{
    m_uid = uid;
}

} // namespace vyx
