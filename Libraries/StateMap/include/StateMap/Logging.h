#pragma once

#include <QLoggingCategory>

// Logging categories of the property tree; each is enabled from warning level upward unless the
// logging rules switch on more.
const QLoggingCategory& log_vyx_statemap();
const QLoggingCategory& log_vyx_statemap_channel();
const QLoggingCategory& log_vyx_statemap_translator();
const QLoggingCategory& log_vyx_statemap_threadawareproperty();
