#pragma once
// The kinds of sink behind openSink().

#include <memory>
#include <string>

#include "hosts/cli/output_sink.h"

namespace zk::cli {

std::unique_ptr<OutputSink> openImageSink(const OutputTarget& target, const ClipInfo& clip);
std::unique_ptr<OutputSink> openVideoSink(const OutputTarget& target, const ClipInfo& clip,
                                          StreamCopy* streams);

// The file name of picture `number` of a printf-pattern sequence, or empty when
// `pattern` holds no single frame-number field.
std::string sequenceName(const std::string& pattern, int64_t number);

}  // namespace zk::cli
