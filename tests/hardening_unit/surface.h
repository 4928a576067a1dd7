#pragma once
// Random calls of every registered script function against random but
// well-formed host records, each followed by checks that hold for any input:
// records change only where the function may write, every count the call took
// is given back, the result cell carries the declared result type, and the
// plugin calls no host routine outside its contract.
//
// Shared by the seeded property test and the fuzzer: the choices come from a
// seeded generator or from the fuzzer's bytes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "testhost/sim.h"

namespace hardening {

// Where the random choices come from.
class Choices {
public:
    virtual ~Choices() = default;
    virtual std::uint32_t Word() = 0;
    // 0 to n - 1; n must be above 0.
    virtual std::uint32_t Below(std::uint32_t n) = 0;
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }
    template <class T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(static_cast<std::uint32_t>(N))];
    }
    template <class T>
    const T& Pick(const std::vector<T>& items) {
        return items[Below(static_cast<std::uint32_t>(items.size()))];
    }
};

// A reproducible stream from a 64-bit seed.
class SeededChoices final : public Choices {
public:
    explicit SeededChoices(std::uint64_t seed) : state_(seed) {}
    std::uint32_t Word() override;
    std::uint32_t Below(std::uint32_t n) override { return Word() % n; }

private:
    std::uint64_t state_;
};

// The fuzzer's bytes, as few per choice as the choice needs; zeros once they
// run out, so every input ends in a finite call sequence.
class ByteChoices final : public Choices {
public:
    ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t Word() override { return Take(4); }
    std::uint32_t Below(std::uint32_t n) override;
    bool Exhausted() const { return at_ >= size_; }

private:
    std::uint32_t Take(unsigned bytes);
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A 64-bit number from a text (decimal or 0x hexadecimal), or the fallback.
std::uint64_t NumberFrom(const char* text, std::uint64_t fallback);
// The seed of world `index` of a run with the base seed.
std::uint64_t WorldSeed(std::uint64_t base, std::uint64_t index);

// One registered function as the registry sees it.
struct Registered {
    IFunction* function = nullptr;
    std::string name;
    std::vector<ScriptTypeId> params;  // the parameter table's type words
    ScriptTypeId result = 0;           // slot 4
};

// One world: the host reset, the plugin registered, random records made;
// then calls, each checked. Failures are collected as text.
class Session {
public:
    explicit Session(sim::Host& host) : host_(host) {}
    ~Session();

    // A registered function's callback swapped for another of the same
    // signature (for proving that the checks fire).
    using CallbackSwap = std::pair<const char*, const void*>;
    void Start(Choices& c, std::span<const CallbackSwap> swaps = {});
    // One random call (of the named function, if one is named); answers
    // false once a check failed.
    bool CallOnce(Choices& c, std::string_view only = {});
    // Destroys the function objects and collects the host's violations.
    void Finish();

    const std::vector<std::string>& Failures() const { return failures_; }
    const std::vector<Registered>& Functions() const { return functions_; }
    // Calls made so far, per function name.
    const std::map<std::string, std::size_t>& CallCounts() const { return callCounts_; }

private:
    void MakeRecords(Choices& c);
    std::uint8_t* AddForm(std::uint32_t formType, std::uint32_t size, std::uint32_t formId, const std::string& name);
    std::uint8_t* AddBlock(std::uint32_t size, const std::string& name);
    ScriptValue RandomCell(Choices& c, int depth);
    ScriptValue TypedCell(Choices& c, ScriptTypeId declared, std::uint32_t* lastArrayLength);
    ScriptValue ObjectOf(Choices& c, std::uint32_t formType);
    ScriptValue ArrayOf(Choices& c, ScriptTypeId type, std::uint32_t length, ScriptTypeId elementDeclared, int depth);
    std::uint32_t RandomInt(Choices& c);
    float RandomFloat(Choices& c);
    std::string RandomText(Choices& c);
    std::string Describe(const ScriptValue& cell) const;
    std::string NameOf(const void* record) const;
    void Fail(const std::string& what);

    sim::Host& host_;
    std::vector<Registered> functions_;
    std::map<std::uint32_t, std::vector<std::uint8_t*>> forms_;  // by form type
    std::vector<ScriptObjectIdentity*> loose_;                   // identities bound to no form
    std::map<const void*, std::string> names_;
    std::vector<std::string> failures_;
    std::map<std::string, std::size_t> callCounts_;
    std::string context_;  // the call being checked, for failure messages
    std::size_t seenViolations_ = 0;
    std::size_t callIndex_ = 0;
    bool finished_ = true;
};

}  // namespace hardening
