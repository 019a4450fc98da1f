#pragma once

#include "Quorin/QuorinStateMap.h"

#include <vyx/refcounted.h>

// The application's property tree as start-up makes it.
inline vyx::refptr<QuorinStateMap> makeQuorinStateMap()
{
    return vyx::make<QuorinStateMap>(vyx::make<QuorinTranslatorFactory>(), vyx::weakptr<PipeWriterInterface>());
}
