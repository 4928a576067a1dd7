// Failure messages: names of records, cells described as a script author
// would read them, and the call being checked; made only when a check fails.

#include <sstream>

#include "tests/support/surface/model.h"

namespace hardening {

// Builds failure messages and collects them in failures_. Fail puts the Context in front of each
// message: the current call with its arguments, initial result cell and base, or the stage when no
// call is under way. Describe renders a cell by its type word, calls itself for array elements and
// uses NameOf for the records behind identities. The text is made from host memory as it stands
// when Fail runs, so an argument array changed by the call is shown with its new contents.
void Session::Fail(const std::string& what) { failures_.push_back(Context() + ": " + what); }

std::string Session::Context() const {
    if (!current_) return stage_;
    std::ostringstream out;
    out << "call " << callIndex_ << ": " << current_->name << "(";
    for (std::size_t i = 0; i < currentArgs_.size(); ++i) out << (i ? ", " : "") << Describe(currentArgs_[i]);
    out << ") into " << Describe(currentInitial_) << ", base " << currentBase_;
    return out.str();
}

std::string Session::NameOf(const void* record) const {
    if (!record) return "null";
    // Searching from the back lets the latest name win when an address was registered more than
    // once.
    for (auto it = names_.rbegin(); it != names_.rend(); ++it)
        if (it->first == record) return it->second;
    return "@" + Hex(Word(record));
}

std::string Session::Describe(const ScriptValue& v) const {
    std::ostringstream out;
    auto className = [&](ScriptTypeId t) -> std::string {
        // Clearing bit 0 lets an array word find the class of its elements. A word with no known
        // class is printed as hex, unchanged.
        const std::uint32_t formType = host_.FormTypeOfClassInfo(reinterpret_cast<const ScriptClassInfo*>(t & ~1u));
        const char* name = formType != 0xFFFFFFFF ? host_.ClassName(formType) : nullptr;
        return name ? name : Hex(t);
    };
    auto identity = [&](std::uint32_t payload) -> std::string {
        if (!payload) return "null";
        const void* id = AsPtr(payload);
        // Loose identities are looked up by address first, so they get their own label before the
        // handle is followed to a form record.
        for (std::size_t i = 0; i < loose_.size(); ++i)
            if (loose_[i] == id) return "loose#" + std::to_string(i);
        const testhost::FormRecord* rec = host_.RecordByHandle(U64(id, kIdentityHandle));
        return rec ? NameOf(rec->bytes) + (rec->valid ? "" : "(deleted)") : "identity@" + Hex(payload);
    };
    switch (v.type) {
        case cell::kNone: out << "None"; if (v.payload) out << "(" << Hex(v.payload) << ")"; break;
        case cell::kObject: out << "Object(" << identity(v.payload) << ")"; break;
        case cell::kString:
            if (v.payload) out << "String(\"" << reinterpret_cast<const char*>(AsPtr(v.payload)) << "\")";
            else out << "String(null)";
            break;
        case cell::kInt: out << "Int(" << Hex(v.payload) << ")"; break;
        // The bits follow the value because the printed decimals are rounded and different NaNs
        // can look alike.
        case cell::kFloat: out << "Float(" << std::bit_cast<float>(v.payload) << "/" << Hex(v.payload) << ")"; break;
        case cell::kBool: out << "Bool(" << Hex(v.payload) << ")"; break;
        default:
            if (v.type >= 6 && v.type <= 10) {
                out << "Type" << v.type << "(" << Hex(v.payload) << ")";
            } else if (cell::IsArrayType(v.type)) {
                // Types 11 to 15 are shown by number, as Array13 for example; higher array words
                // are shown by class name.
                out << (v.type <= 15 ? "Array" + std::to_string(v.type) : className(v.type) + "[]");
                if (!v.payload) {
                    out << "(null)";
                } else {
                    const std::uint32_t n = U32(AsPtr(v.payload), kArrayCount);
                    out << "{";
                    for (std::uint32_t i = 0; i < n; ++i) {
                        ScriptValue e;
                        // Elements are eight bytes each, so element 3 lies 24 bytes past
                        // kArrayElements.
                        std::memcpy(&e, static_cast<const std::uint8_t*>(AsPtr(v.payload)) + kArrayElements + 8 * i, 8);
                        out << (i ? ", " : "") << Describe(e);
                    }
                    out << "}";
                }
            } else {
                out << className(v.type) << "(" << identity(v.payload) << ")";
            }
    }
    return out.str();
}

}  // namespace hardening
