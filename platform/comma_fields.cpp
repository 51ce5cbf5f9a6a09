#include "platform/comma_fields.h"

namespace varnix::platform {

std::vector<std::string_view> splitCommaFields(std::string_view text, std::size_t fieldCount) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos || fields.size() == fieldCount) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace varnix::platform
