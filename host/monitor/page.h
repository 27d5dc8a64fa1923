// The monitor's page: one HTML document with its styles and scripts (the
// plotting library included) inlined, built from host/monitor/page/ when
// the host is built, so that the host serves it offline.
#pragma once

#include <cstddef>

namespace host {
namespace monitor {

const char *page_html();
size_t page_html_size();

}  // namespace monitor
}  // namespace host
