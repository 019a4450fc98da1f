#pragma once

#include <QLoggingCategory>

// The file layer's categories show warnings and above unless the logging rules enable more.
Q_DECLARE_LOGGING_CATEGORY(log_vyx_file_std)
Q_DECLARE_LOGGING_CATEGORY(log_vyx_file_caching)
Q_DECLARE_LOGGING_CATEGORY(log_vyx_fileformats)
Q_DECLARE_LOGGING_CATEGORY(log_vyx_fileformats_flac)
Q_DECLARE_LOGGING_CATEGORY(log_vyx_metadata_reader_taglib)
Q_DECLARE_LOGGING_CATEGORY(log_vyx_metadata_writer_taglib)
