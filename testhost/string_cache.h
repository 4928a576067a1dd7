#pragma once
// The simulated host's string cache: one copy of each text, at an address
// that stays while the text is cached.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "testhost/host_part.h"

namespace testhost {

class StringCache : public virtual HostPart {
public:
    const char* Intern(std::string_view text);
    std::size_t InternedStrings() const;
    bool IsCached(const void* text) const;  // the address of a cached text

protected:
    StringCache() = default;

    std::set<std::string, std::less<>> strings_;
};

}  // namespace testhost
