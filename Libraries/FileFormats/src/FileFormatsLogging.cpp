#include "FileFormats/FileFormatsLogging.h"

Q_LOGGING_CATEGORY(log_vyx_file_std, "vyx.file.std", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_file_caching, "vyx.file.caching", QtWarningMsg)
Q_LOGGING_CATEGORY(log_vyx_fileformats, "vyx.fileformats")
Q_LOGGING_CATEGORY(log_vyx_fileformats_flac, "vyx.fileformats.flac")
// The writer logs under the reader's name: both are "the tag layer" in the logging rules.
Q_LOGGING_CATEGORY(log_vyx_metadata_reader_taglib, "vyx.metadata.reader.taglib")
Q_LOGGING_CATEGORY(log_vyx_metadata_writer_taglib, "vyx.metadata.reader.taglib")
