#pragma once
// Random calls of every registered script function against random but
// well-formed host records, each followed by checks that hold for any input:
// records change only where the function may write, every count the call took
// is given back, the result cell carries the declared result type, and the
// plugin calls no host routine outside its contract.
//
// Shared by the seeded property test and the fuzzer: the choices come from a
// seeded generator or from the fuzzer's bytes. The plugin is registered once
// per process; each world resets only the host's records.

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
    template <class T>
    const T& Pick(std::span<const T> items) {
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
    std::vector<std::string> routines;  // the host routines it may call, sorted
    const void* callback = nullptr;     // as registered
};

struct Prediction;
struct AllowedWrites;

// What the host does around one call besides answering it.
struct HostPlay {
    ScriptObjectIdentity* locked = nullptr;  // held locked by the host from before the call
    std::uint32_t saved = 0;
    std::uint32_t unlockAfter = 0;  // waits of the plugin until the host lets go
    std::uint32_t waits = 0;        // waits seen
    long firstWrongWait = -1;       // the first wait of another length than the protocol's
    std::uint32_t wrongMilliseconds = 0;
};

// One world: the host's records reset (the plugin registered by the first
// world of the process), random records made; then calls, each checked.
// Failures are collected as text.
class Session {
public:
    explicit Session(testhost::Host& host) : host_(host) {}
    ~Session();

    // A registered function's callback swapped for another of the same
    // signature (for proving that the checks fire).
    using CallbackSwap = std::pair<const char*, const void*>;
    void Start(Choices& c, std::span<const CallbackSwap> swaps = {});
    // One random call (of the named function, if one is named); answers
    // false once a check failed.
    bool CallOnce(Choices& c, std::string_view only = {});
    // Gives registered callbacks back and collects the host's violations.
    void Finish();

    const std::vector<std::string>& Failures() const { return failures_; }
    std::span<const Registered> Functions() const { return functions_; }
    // Calls made so far, per function name.
    const std::map<std::string, std::size_t>& CallCounts() const { return callCounts_; }

private:
    // Worlds that are legal but rare.
    enum class Kind { kUsual, kEmptyLists, kLargeLists };
    void Register();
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
    std::string Context() const;  // the call being checked, for failure messages
    void Fail(const std::string& what);

    // One call's parts (call.cpp) and its checks (checks.cpp).
    HostPlay DrawHostPlay(Choices& c, const Registered& fn, const std::vector<ScriptValue>& args);
    void IndexRecords();
    void ScanPointers(std::size_t record);
    std::vector<std::size_t> Reachable(const Registered& fn, const Prediction& p) const;
    void CheckRecords(const std::vector<std::size_t>& reached, const AllowedWrites& allowed);
    void CheckUntouched(const Registered& fn);
    void CheckRoutines(const Registered& fn, const Prediction& p, const std::vector<testhost::Call>& calls);
    void CheckWaits(const HostPlay& play);
    const ScriptObjectIdentity* CheckResult(const Registered& fn, const Prediction& p, const testhost::FaultPlan& faults,
                                            const ScriptValue& result);
    void CheckMergeAnswer(const Prediction& p, const ScriptValue& result);
    void CheckCountsBack(const testhost::CountsDigest& before, testhost::CountsDigest after, const Prediction& p,
                         const ScriptObjectIdentity* madeIdentity);
    void CheckHostQuiet();

    testhost::Host& host_;
    std::span<const Registered> functions_;
    std::map<std::uint32_t, std::vector<std::uint8_t*>> forms_;  // by form type
    std::vector<ScriptObjectIdentity*> loose_;                   // identities bound to no form
    std::vector<std::pair<const void*, std::string>> names_;  // looked up only for messages
    std::vector<std::string> failures_;
    std::map<std::string, std::size_t> callCounts_;
    std::vector<const void*> starts_;                      // every record's start, sorted
    std::vector<std::span<const std::uint8_t>> bytes_;     // and its bytes, guards included
    std::vector<std::vector<std::size_t>> pointees_;       // and the records it points at
    Kind kind_ = Kind::kUsual;
    std::uint32_t lastTextLength_ = 0;  // of the call's last String argument
    // The call being checked: its text is made only when a check fails.
    const char* stage_ = "start";
    const Registered* current_ = nullptr;
    std::vector<ScriptValue> currentArgs_;
    ScriptValue currentInitial_{};
    std::uint32_t currentBase_ = 0;
    // Bytes of the reached records before the call and the arrays' words.
    std::vector<std::uint8_t> before_;
    std::vector<std::pair<const std::uint8_t*, std::vector<std::uint8_t>>> arraysBefore_;
    std::vector<std::uint8_t> objectBefore_, managerBefore_;
    std::size_t seenViolations_ = 0;
    std::size_t callIndex_ = 0;
    bool finished_ = true;
};

}  // namespace hardening
