#pragma once

#include <string_view>

namespace varnix {

// What the start-up screen shows: five fixed texts, given as localisation keys.
// Called on the main thread only.
class InitialView {
public:
    virtual ~InitialView() = default;
    virtual void setTexts(std::string_view notConnectKey, std::string_view notConnect1Key,
                          std::string_view notConnect2Key, std::string_view notConnectLensKey,
                          std::string_view notConnectPCKey) = 0;
};

}  // namespace varnix
