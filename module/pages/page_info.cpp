/*
 * Replaces the help fields of a page information block that has already been filled, freeing the
 * strings it held.
 */
#include "module/pages/page_info.h"

#include <algorithm>
#include <string>

#include "module/pages/help_names.h"
#include "platform/com/bstr.h"
#include "platform/com/task_memory.h"

namespace zk::pages {
namespace {

constexpr size_t kHelpFileChars = 260;

}  // namespace

void setPageHelpInfo(PROPPAGEINFO& info, std::string_view filterName) {
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    info.pszDocString = nullptr;
    info.dwHelpContext = 0;
    info.pszHelpFile = static_cast<LPOLESTR>(CoTaskMemAlloc(kHelpFileChars * sizeof(OLECHAR)));
    // The failed allocation has already been stored as null, so no freed pointer stays in the
    // block.
    if (!info.pszHelpFile) return;
    std::u16string topic = zk::com::utf16FromUtf8(helpTopicName(filterName));
    // Leaves room for the zero: at most 259 characters are copied, and a longer topic loses its
    // end, ".htm" included.
    topic.resize(std::min(topic.size(), kHelpFileChars - 1));
    std::copy(topic.begin(), topic.end(), info.pszHelpFile);
    info.pszHelpFile[topic.size()] = 0;
}

}  // namespace zk::pages
