#include "StateMapQml/MetaTypes.h"

void registerStateMapMetaTypes()
{
    qRegisterMetaType<vyx::refptr<Property>>("vyx::refptr<Property>");
    qRegisterMetaType<vyx::refptr<Translator>>("vyx::refptr<Translator>");
    qRegisterMetaType<vyx::refptr<StateNode>>("vyx::refptr<StateNode>");
    qRegisterMetaType<Property*>("Property*");
    qRegisterMetaType<StateMap*>("StateMap*");
}
