// A session's frame: the plugin registered once per process, each world
// started on a host whose records were reset, and finished by giving swapped
// callbacks back and collecting what the host objected to.

#include <memory>

#include "testhost/plugin.h"
#include "testhost/thiscall_call.h"
#include "tests/support/surface/model.h"

namespace hardening {

namespace {
// The plugin keeps the loader's interface record it was given, so the loader
// lives as long as the registration.
std::unique_ptr<testhost::Loader> theLoader;
std::vector<Registered> theFunctions;
}  // namespace

Session::~Session() {
    if (!finished_) Finish();
}

void Session::Register() {
    const std::vector<IFunction*> added = host_.AddedFunctions();
    if (!theFunctions.empty() && added.size() == theFunctions.size() && added.front() == theFunctions.front().function)
        return;
    theFunctions.clear();
    host_.DestroyAddedFunctions();
    theLoader = std::make_unique<testhost::Loader>();
    PluginIdentity identity{};
    if (!theLoader->Query(&identity) || !theLoader->Load() || !theLoader->Register(host_.Registry())) {
        Fail("the plugin refused to start");
        return;
    }
    for (IFunction* f : host_.AddedFunctions()) {
        if (!f) continue;
        Registered r;
        r.function = f;
        const auto* name = reinterpret_cast<const StringCache::Ref*>(testhost::CallSlot(f, 1));
        r.name = name && name->data ? name->data : "";
        const auto count = static_cast<std::uint32_t>(testhost::CallSlot(f, 5));
        const std::uint8_t* table = PtrAt(f, testhost::function_at::kParams);
        for (std::uint32_t i = 0; i < count; ++i) r.params.push_back(U32(table, testhost::function_at::kParamEntrySize * i + testhost::function_at::kParamType));
        std::uint32_t result = 0xEEEEEEEE;
        testhost::CallSlot(f, 4, {Word(&result)});
        r.result = result;
        r.callback = PtrAt(f, testhost::function_at::kCallback);
        r.routines = AllowedRoutines(r);
        theFunctions.push_back(std::move(r));
    }
}

void Session::Start(Choices& c, std::span<const CallbackSwap> swaps) {
    host_.Reset();
    stage_ = "start";
    current_ = nullptr;
    failures_.clear();
    forms_.clear();
    loose_.clear();
    names_.clear();
    callIndex_ = 0;
    finished_ = false;
    Register();
    functions_ = theFunctions;
    for (const Registered& r : functions_)
        for (const auto& [swapped, callback] : swaps)
            if (r.name == swapped) PutPtr(r.function, testhost::function_at::kCallback, callback);
    if (functions_.empty()) Fail("no function registered");

    switch (c.Below(16)) {
        case 0: kind_ = Kind::kEmptyLists; break;
        case 1: kind_ = Kind::kLargeLists; break;
        default: kind_ = Kind::kUsual;
    }
    MakeRecords(c);
    IndexRecords();

    // Now and then a registry that cannot make or describe script objects,
    // or that stops answering for class infos after a few.
    testhost::FaultPlan& faults = host_.Faults();
    switch (c.Below(16)) {
        case 0: faults.classInfoMissing = {type::kSpell}; break;
        case 1: faults.classInfoMissing = {type::kArmor}; break;
        case 2: faults.classInfoForTypeFails = true; break;
        case 3: faults.createObjectFails = true; break;
        case 4: faults.createObjectGivesNull = true; break;
        case 5: faults.classInfoAnswers = c.Below(4); break;
        default: break;
    }
    host_.ClearCalls();
    seenViolations_ = host_.Violations().size();
}

void Session::Finish() {
    if (finished_) return;
    finished_ = true;
    stage_ = "finish";
    current_ = nullptr;
    for (const Registered& r : functions_) PutPtr(r.function, testhost::function_at::kCallback, r.callback);
    CheckHostQuiet();
    functions_ = {};
}

}  // namespace hardening
