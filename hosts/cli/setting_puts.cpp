/*
 * Puts a value into a filter, reads it back, and prints any note comparing the two as a warning on
 * standard error.
 */
#include "hosts/cli/setting_puts.h"

#include <cstdio>
#include <string>

namespace zk::cli {

void putSetting(host::HostFilter& filter, const host::PropertyValue& put) {
    const SettingDef& s = *put.setting;
    filter.put(s, put.value);
    const std::string note = host::keptValueNote(filter.name(), s, put.value, filter.get(s));
    if (!note.empty()) std::fprintf(stderr, "zkefx: %s\n", note.c_str());
}

}  // namespace zk::cli
