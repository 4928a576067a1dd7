#pragma once
// The registered functions' script signatures, in registration order, and the
// type words the host expects for them: basic codes for scalars, the class
// info's address for a form, with bit 0 set for an array of forms.

#include <cstdint>
#include <string_view>
#include <vector>

#include "testhost/expected_table.h"
#include "testhost/fixture.h"

namespace foundation {

using Signature = table::Row;
inline const std::vector<Signature>& Signatures() { return table::ExpectedTable(); }

// The type word the host expects for a signature token.
inline std::uint32_t TypeWord(std::string_view token) {
    namespace code = testhost::type_code;
    if (token == "none") return code::kNone;
    if (token == "String") return code::kString;
    if (token == "Int") return code::kInt;
    if (token == "Float") return code::kFloat;
    if (token == "Float[]") return code::kFloatArray;
    if (token.ends_with("[]")) {
        token.remove_suffix(2);
        return testhost::Word(testhost::Host::Get().ClassByName(token)) | code::kArrayOfClassBit;
    }
    ScriptClassInfo* classInfo = testhost::Host::Get().ClassByName(token);
    EXPECT_NE(classInfo, nullptr) << "no script class " << token;
    return testhost::Word(classInfo);
}

}  // namespace foundation
